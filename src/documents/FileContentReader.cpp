#include "documents/FileContentReader.h"

#include "platform/core/FileIdentity.h"
#include "platform/core/FileReading.h"
#include "platform/core/StrictUtf8.h"
#include "secret/SecretContentEnvelope.h"
#include "storage/ICloudPlaceholders.h"
#include "storage/PathComponents.h"
#include "storage/SystemService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace quillmar {

namespace {

// From the file's header: a large secret item is shown locked without its
// sealed box being read here.
bool isSecretPayload(const QString& path) {
    const auto header = SecretContentEnvelope::readHeader(path);
    return header && header->state.isSecretPayload;
}

// The bytes of a regular file, mapped when the system allows it so that a
// large file that is not text is not copied before it is recognised. None
// for anything that is not a regular file (a FIFO would block the read) or
// cannot be read.
struct FileBytes {
    QFile file;
    QByteArray copy;
    QByteArrayView view;
};

bool readRegularFile(const QString& path, FileBytes& bytes) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        return false;
    }
    bytes.file.setFileName(path);
    if (!bytes.file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = bytes.file.size();
    if (size == 0) {
        bytes.view = {};
        return true;
    }
    if (uchar* mapped = bytes.file.map(0, size)) {
        bytes.view = QByteArrayView(reinterpret_cast<const char*>(mapped), size);
        return true;
    }
    auto copy = readFileBytes(path);
    if (!copy) {
        return false;
    }
    bytes.copy = std::move(*copy);
    bytes.view = bytes.copy;
    return true;
}

std::optional<FileTime> modifiedDateOf(const std::optional<FileIdentity>& version) {
    return version ? std::optional(version->modified) : std::nullopt;
}

LoadedFileContent readOtherFile(const FileContentReader::Request& request) {
    const QUrl& url = request.url;
    const QString path = url.toLocalFile();
    const auto version = FileIdentity::of(path);
    const auto before = modifiedDateOf(version);
    if (needsICloudDownload(url)) {
        return FailedFileContent{FileContentReader::unableToLoadMessage()};
    }
    FileBytes bytes;
    if (!readRegularFile(path, bytes)) {
        return GenericFileContent{before};
    }
    if (request.didReadOtherFile) {
        request.didReadOtherFile();
    }
    const auto after = SystemService::modificationDate(url);
    if (before != after) {
        return FailedFileContent{FileContentReader::changedWhileLoadingMessage()};
    }
    // An empty file maps no bytes: memchr must not see its null pointer.
    if (!bytes.view.empty() &&
        std::memchr(bytes.view.data(), 0, size_t(bytes.view.size())) != nullptr) {
        return GenericFileContent{after};
    }
    auto text = decodeStrictUtf8(bytes.view, InitialByteOrderMark::keep);
    if (!text) {
        return GenericFileContent{after};
    }
    // As for a note: the digest of the bytes read, taken off the main thread.
    return PlainTextFileContent{std::move(*text), after,
                                version ? std::optional(version->withContent(bytes.view))
                                        : std::nullopt};
}

QByteArray nativePathOf(const FileContentReader::Request& request) {
    return request.nativePath.isEmpty() ? QFile::encodeName(request.url.toLocalFile())
                                        : request.nativePath;
}

LoadedFileContent readNote(const FileContentReader::Request& request) {
    const QByteArray nativePath = nativePathOf(request);
    if (isSecretPayload(request.url.toLocalFile())) {
        return SecretFileContent{modifiedDateOf(FileIdentity::ofNativePath(nativePath))};
    }
    // The digest of the bytes read lets a save and a change check tell this
    // version from another by its bytes alone; taken here, off the main
    // thread, as a long note's costs milliseconds.
    auto read = readVersionedUtf8FileAt(nativePath);
    if (!read) {
        return FailedFileContent{FileContentReader::unableToLoadMessage()};
    }
    auto prepared =
        PreparedMarkdownText::prepare(read->text, request.baseAttributes, request.cancellation);
    return NoteFileContent{std::move(read->text), request.selectedRanges,
                           modifiedDateOf(read->version), std::move(prepared),
                           std::move(read->version)};
}

LoadedFileContent readChat(const FileContentReader::Request& request) {
    const QByteArray nativePath = nativePathOf(request);
    const auto date = modifiedDateOf(FileIdentity::ofNativePath(nativePath));
    if (isSecretPayload(request.url.toLocalFile())) {
        return SecretFileContent{date};
    }
    if (!readUtf8FileAt(nativePath)) {
        return FailedFileContent{FileContentReader::unableToLoadMessage()};
    }
    return ChatFileContent{date};
}

LoadedFileContent readKanban(const QUrl& url) {
    const auto date = SystemService::modificationDate(url);
    if (isSecretPayload(QDir(url.toLocalFile()).filePath(QStringLiteral("main.json")))) {
        return SecretFileContent{date};
    }
    return KanbanFileContent{date};
}

} // namespace

LoadedFileContent FileContentReader::read(const Request& request) {
    const QString extension = pathExtension(lastPathComponent(request.url));
    if (extension == u"llm") {
        return readChat(request);
    }
    if (extension == u"md") {
        return readNote(request);
    }
    if (extension == u"kanban") {
        return readKanban(request.url);
    }
    return readOtherFile(request);
}

QString FileContentReader::unableToLoadMessage() {
    //: File loading status
    return QCoreApplication::translate("MainViewController", "Unable to load this file.");
}

QString FileContentReader::changedWhileLoadingMessage() {
    //: File loading status
    return QCoreApplication::translate("MainViewController",
                                       "The file changed while it was loading. Try again.");
}

} // namespace quillmar
