#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <chrono>
#include <expected>

namespace quillmar {

// The desktop's list of recently used files: "recently-used.xbel" in the XDG
// data folder, the XBEL file (with the freedesktop desktop-bookmark metadata)
// that file managers, the GTK and KDE file dialogs and their "Recent" places
// read. Adding a file lists it with its MIME type and this application, or,
// when it is listed already, marks it visited again and counts one more use
// by this application. Files are named by URI as GLib names them, and an
// entry another program wrote with other characters percent-encoded is found
// all the same. Every other entry, element and attribute stays as it was,
// laid out as it was, so the list grows by the one entry at most.
//
// The list is changed while its lock file ("recently-used.xbel.lock", a Qt
// lock file as KDE programs take it) is held, and replaced atomically, so a
// reader sees either the old or the new list. A file that is not a
// well-formed XBEL list, is larger or nested deeper than a desktop's list
// ever is, or would grow by more than the entry is never overwritten: add()
// then changes nothing and says why. Blocks on the file system and on the
// lock: call it off the main thread.
class RecentlyUsedFiles {
public:
    struct Application {
        // The name the desktop shows and filters by.
        QString name;
        // The command line, with %u for the file's URL.
        QString exec;
    };

    // How long add() waits for another program's lock.
    static constexpr std::chrono::milliseconds defaultLockTimeout{5000};

    explicit RecentlyUsedFiles(QString path = defaultPath(),
                               std::chrono::milliseconds lockTimeout = defaultLockTimeout);

    // $XDG_DATA_HOME/recently-used.xbel.
    static QString defaultPath();
    // This application as the list records it.
    static Application quillmar();

    const QString& path() const { return path_; }

    // Lists file (a local file URL) as used at now by application; the error
    // is a description for the log.
    std::expected<void, QString> add(const QUrl& file, const QString& mimeType,
                                     const Application& application = quillmar(),
                                     const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

private:
    QString path_;
    std::chrono::milliseconds lockTimeout_;
};

} // namespace quillmar
