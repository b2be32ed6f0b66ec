#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace quillmar::test {

// A desktop notification service for the private test bus: it answers the
// capability query that tells whether notifications can be shown, records
// the notifications it is asked to show and can report a click on one.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString appName;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    int queries = 0;
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};
    QList<Shown> shown;

    // Sends the click on a notification (ids count from 1) as the desktop
    // does, from the connection that owns the service's name.
    void click(uint id, QDBusConnection bus = QDBusConnection::sessionBus()) const {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        bus.send(signal);
    }

public slots:
    QStringList GetCapabilities() {
        ++queries;
        return capabilities;
    }
    uint Notify(const QString& appName, uint, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
        shown.append({appName, appIcon, summary, body, actions, hints});
        return static_cast<uint>(shown.size());
    }
};

} // namespace quillmar::test
