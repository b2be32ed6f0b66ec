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
#include <QStringDecoder>

namespace quillmar {

namespace {

// From the file's header: a large secret item is shown locked without its
// sealed box being read here.
bool isSecretPayload(const QString& path) {
    const auto header = SecretContentEnvelope::readHeader(path);
    return header && header->state.isSecretPayload;
}

// Whether a file that is no note is text is mostly told by its first bytes:
// a zero byte there, or bytes that are not UTF-8, send it to the preview
// without the rest being read, however large it is. Only a file that may
// still be text is read whole.
constexpr qsizetype kindCheckLength = 64 * 1024;

// Whether bytes may start UTF-8 text: no zero byte, and nothing that is not
// UTF-8 but a character cut off at the end, which the rest may complete.
bool mayStartText(QByteArrayView head) {
    if (head.contains('\0')) {
        return false;
    }
    // Without the stateless flag, the decoder keeps a cut-off character
    // pending instead of calling it an error.
    QStringDecoder decoder(QStringDecoder::Utf8);
    // It decodes when its result is taken as text.
    [[maybe_unused]] const QString decoded = decoder.decode(head);
    return !decoder.hasError();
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
    const auto file = RegularFile::open(path);
    if (!file) {
        return GenericFileContent{before};
    }
    auto bytes = file->read(kindCheckLength);
    const bool mayBeText = bytes && mayStartText(*bytes);
    if (mayBeText && bytes->size() < file->size()) {
        bytes = file->read();
    }
    if (!bytes) {
        return GenericFileContent{before};
    }
    if (request.didReadOtherFile) {
        request.didReadOtherFile();
    }
    const auto after = SystemService::modificationDate(url);
    if (before != after) {
        return FailedFileContent{FileContentReader::changedWhileLoadingMessage()};
    }
    if (!mayBeText || bytes->contains('\0')) {
        return GenericFileContent{after};
    }
    auto text = decodeStrictUtf8(*bytes, InitialByteOrderMark::keep);
    if (!text) {
        return GenericFileContent{after};
    }
    // As for a note: the digest of the bytes read, taken off the main thread.
    return PlainTextFileContent{std::move(*text), after,
                                version ? std::optional(version->withContent(*bytes))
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
