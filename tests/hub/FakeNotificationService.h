#pragma once

#include <QObject>
#include <QStringList>

namespace quillmar::test {

// A desktop notification service for the private test bus: it answers the
// capability query that tells whether notifications can be shown.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    int queries = 0;

public slots:
    QStringList GetCapabilities() {
        ++queries;
        return {QStringLiteral("body")};
    }
};

} // namespace quillmar::test
