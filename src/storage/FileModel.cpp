/*
 * Ties the URL of one file to what is done with the file: renaming it, marking it as loading,
 * opening it as a chat and saving it. A save is chosen by the extension and goes through
 * writeText(), which refuses a read-only file, creates a new one or writes an existing one;
 * finishSave() then logs and announces the outcome. Loading marks are kept in one set for all
 * models, keyed by standardized path. Chats are looked up in a registry before they are decoded,
 * so that models of one path share one document.
 */
#include "storage/FileModel.h"

#include "platform/core/AtomicWrite.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileIdentity.h"
#include "platform/core/FileReading.h"
#include "platform/core/NotificationCenter.h"
#include "storage/ChatDocument.h"
#include "storage/ChatDocumentCodec.h"
#include "storage/ChatFileWriter.h"
#include "storage/ItemNames.h"
#include "storage/ItemRename.h"
#include "storage/Logger.h"
#include "storage/Notifications.h"
#include "storage/OpenChatRegistry.h"
#include "storage/PathComponents.h"
#include "storage/SecretContentAccess.h"
#include "storage/SystemService.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <utility>

namespace quillmar {

namespace {

// False as well while there is no application object, since no thread can then be told to be the
// main one.
bool onMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Main thread only.
QSet<QString>& loadingSet() {
    static QSet<QString> paths;
    return paths;
}

// The code is 0 because no system call failed. The message must hold "%1", which becomes the path.
FileError contentError(const QString& path, const QString& message) {
    return FileError{0, path, message.arg(path)};
}

FileError wrongContentError(const QString& path) {
    return contentError(
        path,
        //: Error description when a note was to be saved as a chat or a chat as a note; %1 is
        //: the file's path
        QCoreApplication::translate("FileModel", "The content does not fit the file “%1”."));
}

FileError notSavedKindError(const QString& path) {
    return contentError(
        path,
        //: Error description when saving a file that is neither a note nor a chat; %1 is the
        //: file's path
        QCoreApplication::translate("FileModel", "Only notes and chats are saved, not “%1”."));
}

FileError notAChatError(const QString& path) {
    return contentError(
        path,
        //: Error description when a chat file holds something other than a chat; %1 is the
        //: file's path
        QCoreApplication::translate("FileModel", "The file “%1” does not hold a chat."));
}

FileError noChatCodecError(const QString& path) {
    return contentError(
        path,
        //: Error description when chats cannot be opened because the chat support is missing;
        //: %1 is the file's path
        QCoreApplication::translate("FileModel", "Chats cannot be opened here: “%1”."));
}

} // namespace

std::shared_ptr<FileModel> FileModel::create(QUrl url) {
    return std::make_shared<FileModel>(Passkey{}, std::move(url));
}

std::shared_ptr<FileModel> FileModel::createNew(const QUrl& folder, QString baseName,
                                                QString pathExtension) {
    auto model = create(SystemService::freeItemUrl(folder, baseName, pathExtension));
    // Moved only after freeItemUrl() has used it. The stored name marks the model as new, and
    // createOnDisk() derives later names from it rather than from the one already tried.
    model->newFileBaseName_ = std::move(baseName);
    return model;
}

void FileModel::setUndecodableNativePath(QByteArray nativePath) {
    undecodableNativePath_ = std::move(nativePath);
}

QByteArray FileModel::nativePath() const {
    return undecodableNativePath_.value_or(QFile::encodeName(url_.toLocalFile()));
}

std::optional<QString> FileModel::readOnlyReason() const {
    if (!undecodableNativePath_) {
        return std::nullopt;
    }
    //: Message when a file whose name is not valid UTF-8 is opened; %1 is the name as shown
    return QCoreApplication::translate("FileModel",
                                       "The name of “%1” is not valid UTF-8, so the file is opened "
                                       "read-only: saving it would create a second file. Rename "
                                       "it in the file manager to edit it.")
        .arg(lastPathComponent(url_));
}

FileModel::FileModel(Passkey, QUrl url)
    : url_(std::move(url)) {}

void FileModel::setSelections(std::optional<QList<StoredSelection>> selections) {
    selections_ = std::move(selections);
}

std::optional<QList<Range>> FileModel::selectedRanges() const {
    // Nothing stored is kept apart from a stored but empty list, which gives an empty list of
    // ranges.
    if (!selections_) {
        return std::nullopt;
    }
    QList<Range> ranges;
    ranges.reserve(selections_->size());
    for (const StoredSelection& selection : *selections_) {
        ranges.append(Range(selection.value(QStringLiteral("location")),
                            selection.value(QStringLiteral("length"))));
    }
    return ranges;
}

std::expected<void, QString> FileModel::rename(const QString& name) {
    // Taken first: a model bound to an open chat is given its new URL while
    // the records are carried, and the move is still announced.
    const QUrl from = url_;
    const auto target =
        renameItemInPlace(from, name, pathExtension(lastPathComponent(from)), false);
    if (!target) {
        return std::unexpected(target.error());
    }
    // Set before the post, so that an observer asking the model for its URL gets the new one.
    url_ = *target;
    postItemRenamed(QVariant::fromValue(this), from, url_);
    return {};
}

QString FileModel::displayName() const {
    const QString name = lastPathComponent(url_);
    const QString base = deletingPathExtension(name);
    if (!base.isEmpty()) {
        return base;
    }
    return name.isEmpty() ? QStringLiteral("Untitled") : name;
}

bool FileModel::isUntitledChat() const {
    if (pathExtension(lastPathComponent(url_)) != u"llm") {
        return false;
    }
    // "Untitled.12.llm" shows as "Untitled.12" and matches; "Untitled.draft" does not, as only
    // digits may follow the dot.
    static const QRegularExpression generatedName(QStringLiteral("^Untitled\\.\\d+$"));
    const QString name = displayName();
    return name == u"Untitled" || generatedName.match(name).hasMatch();
}

void FileModel::setLoading(bool loading) {
    if (!onMainThread()) {
        // The queued call holds a shared pointer, so the model lives until it has run. It works
        // out the path only then, so a file renamed in between is marked under its new name.
        dispatch::runOnMainThread(
            [self = shared_from_this(), loading] { self->setLoading(loading); });
        return;
    }
    const QString path = standardizedPath(url_);
    QSet<QString>& paths = loadingSet();
    // Covers both directions: marking a marked file and unmarking an unmarked one change nothing
    // and post nothing.
    if (paths.contains(path) == loading) {
        return;
    }
    if (loading) {
        paths.insert(path);
    } else {
        paths.remove(path);
    }
    NotificationCenter::defaultCenter().post(QString(notifications::fileLoadingChanged),
                                             QVariant::fromValue(this));
}

QSet<QString> FileModel::loadingPaths() {
    return loadingSet();
}

void FileModel::moveLoadingMarks(const QUrl& from, const QUrl& to) {
    QSet<QString>& paths = loadingSet();
    QSet<QString> moved;
    // The new paths are gathered in a second set, because the set being walked must not be
    // inserted into. With "/a" moved to "/b", the mark "/a/x.llm" is taken out here and "/b/x.llm"
    // is added afterwards.
    paths.removeIf([&](const QString& path) {
        const auto rebased = rebasedUrl(QUrl::fromLocalFile(path), from, to);
        if (rebased) {
            moved.insert(standardizedPath(*rebased));
        }
        return rebased.has_value();
    });
    if (moved.isEmpty()) {
        return;
    }
    paths.unite(moved);
    // Posted without a model, since only paths are known here and several marks may have moved.
    NotificationCenter::defaultCenter().post(QString(notifications::fileLoadingChanged));
}

std::expected<std::shared_ptr<ChatDocument>, FileError> FileModel::loadChatModel() {
    const QString path = url_.toLocalFile();
    const auto codec = InstalledService<ChatDocumentCodec>::get();
    if (!codec) {
        return std::unexpected(noChatCodecError(path));
    }
    // Checked before the kept and the registered chat, so that a file now holding secret content
    // gives an empty chat even if its chat was opened earlier. When the header cannot be read, the
    // load goes on and the read below decides.
    if (const auto secrets = InstalledService<SecretContentAccess>::get()) {
        const auto state = secrets->readSecretHeader(path);
        if (state && state->isSecretPayload) {
            return codec->makeEmptyChat();
        }
    }
    // Taken before the read: a change made while reading shows later as
    // another version.
    const auto version = FileIdentity::ofNativePath(nativePath());
    // Read by the native path, because the URL of an undecodable name leads to no file. The read
    // also comes before the kept and registered chats are considered, so an unreadable file fails
    // even when its chat is already open.
    const auto text = readUtf8FileAt(nativePath());
    if (!text) {
        return std::unexpected(text.error());
    }
    if (chatModel_) {
        return chatModel_;
    }
    if (auto open = OpenChatRegistry::registeredChat(url_)) {
        chatModel_ = std::move(open);
        return chatModel_;
    }
    auto decoded = codec->decodeChat(text->toUtf8());
    if (decoded) {
        chatModel_ = std::move(*decoded);
    } else if (ChatDocumentCodec::isBlankChatFile(*text)) {
        chatModel_ = codec->makeEmptyChat();
    } else {
        // The decoder's own message goes to the log only; the caller gets one worded for the user.
        Logger::error(decoded.error(), "loadChatModel()", __LINE__);
        return std::unexpected(notAChatError(path));
    }
    // URL and version are set before registering, so that whoever finds the chat in the registry
    // gets it complete.
    chatModel_->setFileUrl(url_);
    chatModel_->setFileVersion(version);
    OpenChatRegistry::registerChat(url_, chatModel_);
    return chatModel_;
}

// The comparison minds letter case: "note.MD" is Other and is not saved.
FileModel::FileKind FileModel::kind() const {
    const QString extension = pathExtension(lastPathComponent(url_));
    if (extension == u"md") {
        return FileKind::Note;
    }
    return extension == u"llm" ? FileKind::Chat : FileKind::Other;
}

std::expected<void, FileError> FileModel::save() {
    if (willNotSave_) {
        return {};
    }
    switch (kind()) {
    case FileKind::Note:
        // The empty text replaces whatever the note held.
        return finishSave(writeText(QString()));
    case FileKind::Chat:
        // loadChatModel() takes an empty JSON object for a blank chat, so the file can be opened
        // again.
        return finishSave(writeText(QStringLiteral("{}")));
    case FileKind::Other:
        break;
    }
    // Returned without finishSave(), so this error is neither logged nor announced.
    return std::unexpected(notSavedKindError(url_.toLocalFile()));
}

std::expected<void, FileError> FileModel::save(const QString& noteText) {
    if (willNotSave_) {
        return {};
    }
    switch (kind()) {
    case FileKind::Note:
        return finishSave(writeText(noteText));
    case FileKind::Chat:
        // Nothing is written, yet the error goes through finishSave(), so it is logged and the
        // notification is posted.
        return finishSave(std::unexpected(wrongContentError(url_.toLocalFile())));
    case FileKind::Other:
        break;
    }
    return std::unexpected(notSavedKindError(url_.toLocalFile()));
}

std::optional<std::function<std::expected<void, FileError>()>>
FileModel::noteWrite(const QString& noteText) const {
    if (willNotSave_ || kind() != FileKind::Note || readOnlyReason() || newFileBaseName_) {
        return std::nullopt;
    }
    // Captures copies of the text and the path instead of the model, so it can run on another
    // thread and outlive the model. A URL set later does not redirect it.
    return [noteText, path = url_.toLocalFile()] {
        return writeFileTextKeepingSecrets(noteText, path, std::nullopt);
    };
}

std::expected<void, FileError> FileModel::save(const ChatDocument& chat) {
    if (willNotSave_) {
        return {};
    }
    switch (kind()) {
    case FileKind::Note:
        return finishSave(std::unexpected(wrongContentError(url_.toLocalFile())));
    case FileKind::Chat:
        break;
    case FileKind::Other:
        return std::unexpected(notSavedKindError(url_.toLocalFile()));
    }
    const QString path = url_.toLocalFile();
    // The record is encoded in full before writeText() is called, so a failure here leaves the
    // file as it was.
    const auto text = chatRecordText(chat, path);
    if (!text) {
        return finishSave(std::unexpected(text.error()));
    }
    return finishSave(writeText(*text));
}

std::expected<void, FileError> FileModel::writeText(const QString& text) {
    // Comes first, so that no branch below can write by a URL that stands in for an undecodable
    // name. EILSEQ is the system's code for an invalid byte sequence.
    if (const auto reason = readOnlyReason()) {
        return std::unexpected(FileError{EILSEQ, url_.toLocalFile(), *reason});
    }
    if (newFileBaseName_) {
        return createOnDisk(text.toUtf8());
    }
    return writeFileTextKeepingSecrets(text, url_.toLocalFile(), std::nullopt);
}

// The first save of a new file: a name taken since the model was made is
// left to whoever took it, and the file goes to the next free name.
std::expected<void, FileError> FileModel::createOnDisk(const QByteArray& bytes) {
    const QUrl folder = url_.adjusted(QUrl::RemoveFilename);
    const QString extension = pathExtension(lastPathComponent(url_));
    // Every attempt lost a race for a free name; give up after many.
    constexpr int mostAttempts = 100;
    // A default outcome counts as success, but the loop runs at least once, so what is returned
    // comes from a real attempt.
    std::expected<void, FileError> created;
    for (int attempt = 0; attempt < mostAttempts; ++attempt) {
        created = createFileAtomically(url_.toLocalFile(), bytes);
        if (created) {
            // From here on the file is an ordinary one: later saves write over it instead of
            // creating another.
            newFileBaseName_.reset();
            return created;
        }
        // Only a taken name is worth another try; a full disk or a missing permission would not be
        // cured by a new name.
        if (created.error().code != EEXIST) {
            return created;
        }
        // If the attempts run out, the model keeps this last URL and its base name, so the next
        // save tries to create the file again.
        url_ = SystemService::freeItemUrl(folder, *newFileBaseName_, extension);
    }
    return created;
}

std::expected<void, FileError> FileModel::finishSave(std::expected<void, FileError> outcome) const {
    if (!outcome) {
        Logger::error(outcome.error().description, "save(_:)", __LINE__);
    }
    // The URL is read after the write, so a new file that had to take another name is announced
    // under the name it got.
    NotificationCenter::defaultCenter().post(QString(notifications::searchableContentChanged),
                                             QVariant(url_));
    return outcome;
}

} // namespace quillmar
