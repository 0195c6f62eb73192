// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef GUIDE_TEST_RELOAD_LISTENER_H
#define GUIDE_TEST_RELOAD_LISTENER_H

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

// Stands in for fcitx on the test's private session bus: it owns
// org.fcitx.Fcitx-<display> and counts the ReloadConfig calls that the real
// /usr/bin/fcitx-remote -r sends there. This shows that the guide really
// started fcitx-remote with -r, which fcitx-remote's exit status cannot.
// It also answers the state query of a plain fcitx-remote, by which the guide
// learns that fcitx runs.
class ReloadListener : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.fcitx.Fcitx.InputMethod")

public:
    // `display` as in $DISPLAY, e.g. ":42".
    bool attach(const QString& display)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        const QString number = display.mid(display.indexOf(':') + 1).section('.', 0, 0);
        m_service = QStringLiteral("org.fcitx.Fcitx-") + number;
        return bus.registerObject("/inputmethod", this, QDBusConnection::ExportScriptableSlots)
            && bus.registerService(m_service);
    }

    void detach()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(m_service);
        bus.unregisterObject("/inputmethod");
    }

    int reloads = 0;
    int stateQueries = 0;
    // Leaves the state query unanswered, as a fcitx that hangs would.
    bool silent = false;

public slots:
    Q_SCRIPTABLE void ReloadConfig() { ++reloads; }

    // fcitx's "inactive" state.
    Q_SCRIPTABLE int GetCurrentState()
    {
        ++stateQueries;
        if (silent)
            setDelayedReply(true);
        return 1;
    }

private:
    QString m_service;
};

#endif // GUIDE_TEST_RELOAD_LISTENER_H
