#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
#
# Prints, one JSON object a line, what a screen reader learns over AT-SPI:
# every object that gains the accessible focus (role, name, description,
# the names of its labels, its text) and every name or description change.
# "ready" comes first, once the listener is registered. Stops on SIGTERM.

import json
import signal
import sys

import pyatspi


def labels_of(obj):
    names = []
    try:
        for relation in obj.getRelationSet():
            if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
                continue
            for i in range(relation.getNTargets()):
                target = relation.getTarget(i)
                if target is not None:
                    names.append(target.name)
    except Exception:
        pass
    return names


def text_of(obj):
    try:
        text = obj.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return None


def report(event):
    obj = event.source
    if event.type.startswith("object:state-changed:focused") and not event.detail1:
        return
    try:
        record = {
            "event": event.type,
            "role": obj.getRoleName(),
            "name": obj.name,
            "description": obj.description,
            "labels": labels_of(obj),
            "text": text_of(obj),
            "states": [pyatspi.stateToString(s) for s in obj.getState().getStates()],
        }
    except Exception as error:  # the object went away meanwhile
        record = {"event": event.type, "error": str(error)}
    print(json.dumps(record, ensure_ascii=False), flush=True)


def main():
    signal.signal(signal.SIGTERM, lambda *_: pyatspi.Registry.stop())
    pyatspi.Registry.registerEventListener(
        report,
        "object:state-changed:focused",
        "object:property-change:accessible-name",
        "object:property-change:accessible-description",
    )
    print(json.dumps({"event": "ready"}), flush=True)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
