#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
#
# Prints, one JSON object a line, what a screen reader learns over AT-SPI:
# every object that gains the accessible focus (role, name, description,
# the names of its labels, its text, where it is on the screen) and every
# name or description change. "ready" comes first, once the listener is
# registered and an application is on the bus. Stops on SIGTERM.

import json
import signal
import sys

import pyatspi
from gi.repository import GLib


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


def extents_of(obj):
    try:
        box = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (box.x, box.y, box.width, box.height)
    except Exception:
        return ()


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
            "extents": list(extents_of(obj)),
        }
    except Exception as error:  # the object went away meanwhile
        record = {"event": event.type, "error": str(error)}
    print(json.dumps(record, ensure_ascii=False), flush=True)


EVENTS = (
    "object:state-changed:focused",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
)


def main():
    signal.signal(signal.SIGTERM, lambda *_: pyatspi.Registry.stop())
    pyatspi.Registry.registerEventListener(report, *EVENTS)

    def announce_ready():
        print(json.dumps({"event": "ready"}), flush=True)
        return False

    def wait_for_application():
        if pyatspi.Registry.getDesktop(0).childCount == 0:
            return True  # poll again
        # An application asks which events are listened to when it joins the
        # bus, and learns of later registrations by signal; one that joined
        # while this listener registered may have missed both. Registering
        # again now that it is there reaches it for certain.
        pyatspi.Registry.deregisterEventListener(report, *EVENTS)
        pyatspi.Registry.registerEventListener(report, *EVENTS)
        GLib.timeout_add(500, announce_ready)
        return False

    GLib.timeout_add(100, wait_for_application)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
