/*
 * Asks the file manager over D-Bus to show a file and opens the parent folder if the call fails.
 * The call is asynchronous, so the function returns before the outcome is known.
 */
#include "theme/FileViewerReveal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

namespace quillmar {

void revealInFileViewer(const QUrl& fileUrl) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{fileUrl.toString(QUrl::FullyEncoded)} << QString();
    // The application owns the watcher, which has to outlive this function to receive the reply.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [fileUrl](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) {
                             // For /home/a/b.txt this opens /home/a.
                             QDesktopServices::openUrl(
                                 QUrl::fromLocalFile(QFileInfo(fileUrl.toLocalFile()).path()));
                         }
                         // Deferred, because the watcher is still emitting this signal.
                         finished->deleteLater();
                     });
}

} // namespace quillmar
