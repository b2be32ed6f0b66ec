/*
 * Turns one search candidate into text blocks, or reports it as secret or unreadable.
 * searchableTextBlocks picks a path by the candidate's kind: notes and plain files become one
 * decoded block, chats are split up from their raw bytes, and boards go to kanbanTextBlocks. The
 * note, file and chat paths share readSearchableData, which takes its bytes from readRegularFile
 * and tests them for the secret marker and early NUL bytes before text is made of them. The set of
 * binary extensions is the only shared state, filled once and then just read.
 */
#include "sidebar/SearchableContentReader.h"

#include "secret/SecretContentEnvelope.h"
#include "sidebar/ChatTextBlocks.h"
#include "sidebar/KanbanTextBlocks.h"
#include "storage/PathComponents.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmar::NoteContentSearch {

namespace {

const QSet<QString>& binaryFileExtensions() {
    // Built on first use, which C++ makes safe between threads. The lookup is exact, so entries
    // must be lower case and without a dot.
    static const QSet<QString> extensions = {
        u"png"_qs, u"jpg"_qs,   u"jpeg"_qs,    u"gif"_qs,    u"heic"_qs, u"heif"_qs,  u"webp"_qs,
        u"tif"_qs, u"tiff"_qs,  u"bmp"_qs,     u"ico"_qs,    u"icns"_qs, u"svgz"_qs,  u"pdf"_qs,
        u"mov"_qs, u"mp4"_qs,   u"m4v"_qs,     u"avi"_qs,    u"mkv"_qs,  u"webm"_qs,  u"mp3"_qs,
        u"m4a"_qs, u"wav"_qs,   u"aac"_qs,     u"flac"_qs,   u"ogg"_qs,  u"aiff"_qs,  u"zip"_qs,
        u"gz"_qs,  u"tgz"_qs,   u"bz2"_qs,     u"xz"_qs,     u"rar"_qs,  u"7z"_qs,    u"dmg"_qs,
        u"pkg"_qs, u"ipa"_qs,   u"app"_qs,     u"sqlite"_qs, u"db"_qs,   u"psd"_qs,   u"sketch"_qs,
        u"key"_qs, u"pages"_qs, u"numbers"_qs, u"doc"_qs,    u"docx"_qs, u"xls"_qs,   u"xlsx"_qs,
        u"ppt"_qs, u"pptx"_qs,  u"ttf"_qs,     u"otf"_qs,    u"woff"_qs, u"woff2"_qs, u"bin"_qs,
        u"exe"_qs, u"dylib"_qs, u"so"_qs,      u"o"_qs,      u"a"_qs,    u"class"_qs, u"jar"_qs,
    };
    return extensions;
}

// Reads into the buffer until it is full or the file ends; false on an error.
bool readInto(int fd, QByteArray& buffer, qsizetype& filled) {
    while (filled < buffer.size()) {
        const ssize_t count = ::read(fd, buffer.data() + filled, size_t(buffer.size() - filled));
        // The file is shorter than stat said. filled then stays below the buffer's size, and the
        // caller cuts the rest off.
        if (count == 0) {
            break;
        }
        if (count < 0) {
            // A signal came before any byte was read, so the same read is tried again at the same
            // offset.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        filled += count;
    }
    return true;
}

// UTF-8 as the note editor reads it: a byte-order mark is dropped, so match
// ranges count from the same first character; malformed bytes fail.
std::optional<QString> decodedText(const QByteArray& bytes) {
    // Stateless makes a multi-byte sequence cut off at the end of the input an error, instead of
    // keeping it for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The bytes are converted when the result becomes a QString, so hasError tells something only
    // after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

SearchableContent fileText(const QString& path) {
    SearchableData data = readSearchableData(path);
    if (data.outcome != SearchableData::Outcome::bytes) {
        return {data.outcome == SearchableData::Outcome::secret
                    ? SearchableContent::Outcome::secret
                    : SearchableContent::Outcome::unreadable,
                {}};
    }
    std::optional<QString> text = decodedText(data.bytes);
    if (!text) {
        return {SearchableContent::Outcome::unreadable, {}};
    }
    SearchableContent content{SearchableContent::Outcome::blocks, {}};
    content.blocks.push_back({std::move(*text), true});
    return content;
}

SearchableContent chatText(const QString& path) {
    const SearchableData data = readSearchableData(path);
    switch (data.outcome) {
    case SearchableData::Outcome::secret:
        return {SearchableContent::Outcome::secret, {}};
    case SearchableData::Outcome::unreadable:
        return {SearchableContent::Outcome::unreadable, {}};
    case SearchableData::Outcome::bytes:
        break;
    }
    // The bytes go on undecoded, so the UTF-8 check of decodedText does not apply to chats here.
    return {SearchableContent::Outcome::blocks, chatTextBlocks(data.bytes)};
}

} // namespace

bool isBinaryFileExtension(QStringView lowerCaseExtension) {
    return binaryFileExtensions().contains(lowerCaseExtension.toString());
}

SearchableContent searchableTextBlocks(const Candidate& candidate) {
    // Tested before the kind, so no reader is called for such an item, whatever it is.
    if (candidate.leavesSource) {
        return {SearchableContent::Outcome::unreadable, {}};
    }
    const QString path = candidate.url.toLocalFile();
    switch (candidate.kind) {
    case NoteSearchItemKind::folder:
        return {SearchableContent::Outcome::unreadable, {}};
    case NoteSearchItemKind::file:
        // Spares opening files whose name already rules them out. The extension is lowered first
        // because the set holds lower-case entries only.
        if (isBinaryFileExtension(pathExtension(candidate.url.fileName()).toLower())) {
            return {SearchableContent::Outcome::unreadable, {}};
        }
        return fileText(path);
    case NoteSearchItemKind::note:
        return fileText(path);
    case NoteSearchItemKind::chat:
        return chatText(path);
    case NoteSearchItemKind::board:
        return kanbanTextBlocks(candidate.url);
    }
    return {SearchableContent::Outcome::unreadable, {}};
}

SearchableData readSearchableData(const QString& path, LinkPolicy links) {
    std::optional<QByteArray> bytes = readRegularFile(QFile::encodeName(path), links);
    if (!bytes) {
        return {SearchableData::Outcome::unreadable, {}};
    }
    // Must come before the NUL test: secret content with an early NUL byte would otherwise be
    // reported as unreadable.
    if (SecretContentEnvelope::startsWithMarker(*bytes)) {
        return {SearchableData::Outcome::secret, {}};
    }
    // first() must not be asked for more than there is, hence the minimum: a 100-byte file is
    // probed whole, a 20,000-byte one up to byte 8,192, and a NUL after that goes unnoticed.
    if (QByteArrayView(*bytes).first(std::min(bytes->size(), binaryProbeLength)).contains('\0')) {
        return {SearchableData::Outcome::unreadable, {}};
    }
    return {SearchableData::Outcome::bytes, std::move(*bytes)};
}

std::optional<QByteArray> readRegularFile(const QByteArray& path, LinkPolicy links) {
    // Linux has no dataless files: a file whose content lives only in the
    // cloud is a placeholder beside a missing file, which stat rejects here,
    // so a search never starts a download.
    struct stat status {};
    // lstat describes the link itself, which is not a regular file, so the next test turns it down
    // under LinkPolicy::refuse.
    const int statResult = links == LinkPolicy::follow ? ::stat(path.constData(), &status)
                                                       : ::lstat(path.constData(), &status);
    if (statResult != 0 || !S_ISREG(status.st_mode) || status.st_size > largestSearchedFileSize) {
        return std::nullopt;
    }
    // O_NOFOLLOW makes open fail if a link has taken the file's place since lstat. It covers the
    // last path component only; links among the parent folders are followed under either policy.
    const int flags = O_RDONLY | O_CLOEXEC | (links == LinkPolicy::refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(path.constData(), flags);
    if (fd < 0) {
        return std::nullopt;
    }
    // The size is fixed here, so bytes appended later are not read. The buffer holds garbage until
    // readInto fills it, which is why it is truncated to filled below.
    QByteArray buffer(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    const bool complete = readInto(fd, buffer, filled);
    ::close(fd);
    if (!complete) {
        return std::nullopt;
    }
    buffer.truncate(filled);
    return buffer;
}

} // namespace quillmar::NoteContentSearch
