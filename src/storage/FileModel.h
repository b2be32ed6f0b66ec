#pragma once

#include "platform/core/FileError.h"
#include "platform/core/Range.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QUrl>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class ChatDocument;

// One caret or selection of an open note under the keys "location" and
// "length", in UTF-16 units as the text view counts them.
using StoredSelection = QHash<QString, qint64>;

// One file of a source: a note (".md"), a chat (".llm") or any other file.
// It marks itself as loading for the sidebar, opens a chat file as its chat
// document and saves notes and chats atomically. Always shared (create()):
// the outline keeps the very objects it shows. Used on the main thread,
// except setLoading(), which may be called from any thread.
class FileModel : public std::enable_shared_from_this<FileModel> {
    struct Passkey {};

public:
    static std::shared_ptr<FileModel> create(QUrl url);
    // A model for a new file that is not on disk yet, at the first free name
    // of baseName and the extension in folder (SystemService::freeItemUrl()).
    // Its first save creates the file exclusively: an item that appeared at
    // that path meanwhile (put there by a sync tool, say) is never replaced,
    // and the file takes the next free name instead, so url() may change.
    static std::shared_ptr<FileModel> createNew(const QUrl& folder, QString baseName,
                                                QString pathExtension);
    FileModel(Passkey, QUrl url);

    const QUrl& url() const { return url_; }
    // A rename or move gives the same object its new URL.
    void setUrl(QUrl url) { url_ = std::move(url); }

    // For a file whose name on disk is not valid UTF-8: its real path in the
    // file system's bytes. The URL then holds a stand-in (U+FFFD for each bad
    // byte) that names no file on disk.
    void setUndecodableNativePath(QByteArray nativePath);
    // The path to read the file by, in the file system's bytes.
    QByteArray nativePath() const;
    // Why the file may be read but never written, for the user; none when it
    // may be saved. A file whose name is not valid UTF-8 is read-only, since
    // a write by its URL would create a second file beside it.
    std::optional<QString> readOnlyReason() const;

    // Absent until a document controller stores the selections of the open note.
    const std::optional<QList<StoredSelection>>& selections() const { return selections_; }
    void setSelections(std::optional<QList<StoredSelection>> selections);
    // The stored selections as ranges; a missing key counts as 0.
    std::optional<QList<Range>> selectedRanges() const;

    // Set for a file shown in preview mode: save() then writes nothing.
    bool willNotSave() const { return willNotSave_; }
    void setWillNotSave(bool willNotSave) { willNotSave_ = willNotSave; }

    // The chat document of a chat file once opened (loadChatModel()).
    const std::shared_ptr<ChatDocument>& chatModel() const { return chatModel_; }
    void setChatModel(std::shared_ptr<ChatDocument> chat) { chatModel_ = std::move(chat); }

    // Renames the file on disk to the first free form of name, keeping its
    // extension (a name typed with it loses it), carries every record of it
    // to the new path, takes the new URL and then posts "SourceListUpdated"
    // with this model and the old and new URLs. An unchanged name only posts,
    // without user info. A name that would hide the file (itemNameRefusal())
    // and a failed move change nothing; the error, the user's message, is
    // logged too. Main thread.
    std::expected<void, QString> rename(const QString& name);

    // The file's name without extension; the whole name when that is empty;
    // "Untitled" when that is empty too.
    QString displayName() const;
    // A chat (extension exactly "llm") still named "Untitled" or "Untitled.<n>".
    bool isUntitledChat() const;

    // Marks the file as loading, or not. Marks are kept by standardized path,
    // so two models of one file share a mark. A change of the mark posts
    // "FileLoadingChanged" with this model as object, on the main thread;
    // called elsewhere, the call is queued there and this returns at once.
    void setLoading(bool loading);
    // The standardized paths of the files marked as loading. Main thread.
    static QSet<QString> loadingPaths();
    // After the item at from moved to to: the marks of it and of everything
    // below it move along, so that a chat renamed while it answers (its
    // title came) marks its new row and leaves none on the old name, which
    // the next new chat takes. Posts "FileLoadingChanged" when a mark moved.
    // Main thread.
    static void moveLoadingMarks(const QUrl& from, const QUrl& to);

    // The chat of this chat file, opened once and then kept:
    // - a file holding secret content gives a new empty chat that is neither
    //   kept nor registered (the chat view shows the lock screen);
    // - a chat already open on this path (OpenChatRegistry) is shared;
    // - otherwise the chat record is decoded; an empty file or an empty JSON
    //   object gives a new empty chat. The chat is registered under the path
    //   and knows the version of the file it was read from.
    // A chat that is kept or shared keeps the version it knows.
    // Fails when the file cannot be read as UTF-8 text, when it holds
    // anything that is not a chat record (so that the next save cannot
    // overwrite it with an empty chat), or when no chat codec is installed.
    std::expected<std::shared_ptr<ChatDocument>, FileError> loadChatModel();

    // Writes the file atomically unless willNotSave() is set (a read-only file,
    // see readOnlyReason(), fails with that reason and writes nothing; a new
    // one is created as createNew() says), then posts
    // "SearchableContentChanged" with the file's URL, whatever the outcome.
    // What is written depends on the extension, exactly "md" or "llm":
    // - save(): an empty note, or a chat file holding an empty JSON object;
    // - save(text): the note as UTF-8;
    // - save(chat): the chat record as pretty-printed JSON.
    // Every save goes through writeFileTextKeepingSecrets(), so a secret note
    // or chat, which needs its password, is never written here, least of all
    // in the clear.
    // Content of the wrong kind for the file, a chat record that cannot be
    // encoded, and any other extension fail without writing (no notification
    // for other extensions). A failed write leaves the old file whole and is
    // logged as an error.
    std::expected<void, FileError> save();
    std::expected<void, FileError> save(const QString& noteText);
    std::expected<void, FileError> save(const ChatDocument& chat);
    // save(noteText) in two halves, for a caller that writes off the main
    // thread: the write, which any thread may run, and then, on the main
    // thread, finishSave() with its outcome. None where save(noteText) must
    // run whole on the main thread: a new file (whose name may change), one
    // that will not save or may not be written, and any file but a note.
    std::optional<std::function<std::expected<void, FileError>()>>
    noteWrite(const QString& noteText) const;
    // Logs a failed write and posts "SearchableContentChanged"; the outcome
    // goes through.
    std::expected<void, FileError> finishSave(std::expected<void, FileError> outcome) const;

private:
    enum class FileKind { Note, Chat, Other };
    FileKind kind() const;
    std::expected<void, FileError> writeText(const QString& text);
    std::expected<void, FileError> createOnDisk(const QByteArray& bytes);

    QUrl url_;
    std::optional<QByteArray> undecodableNativePath_;
    // Set for a new file until its first save put it on disk.
    std::optional<QString> newFileBaseName_;
    std::optional<QList<StoredSelection>> selections_;
    bool willNotSave_ = false;
    std::shared_ptr<ChatDocument> chatModel_;
};

} // namespace quillmar

Q_DECLARE_METATYPE(quillmar::FileModel*)
