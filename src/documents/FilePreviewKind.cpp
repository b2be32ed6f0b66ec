#include "documents/FilePreviewKind.h"

#include "documents/PreviewText.h"
#include "platform/core/FileReading.h"
#include "widgets/PlayableMedia.h"

#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>

namespace quillmar {
namespace {

bool isDecodableImage(const QMimeType& type) {
    const QList<QByteArray> supported = QImageReader::supportedMimeTypes();
    return std::ranges::any_of(supported, [&](const QByteArray& name) {
        return type.inherits(QString::fromLatin1(name));
    });
}

// The content's signature where it has one; the extension where the content
// is only "some bytes" or "some text" (a JSON file, a PNG named ".txt" and an
// MP3 without a tag each go to the right kind). The content read is bounded
// by the longest signature the database knows.
QMimeType mimeType(const RegularFile& file) {
    const QMimeDatabase database;
    QFile content;
    content.open(file.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    const QMimeType byContent = database.mimeTypeForData(&content);
    if (byContent.isDefault() || byContent.name() == u"text/plain" ||
        byContent.name() == u"application/x-zerosize") {
        return database.mimeTypeForFile(file.path(), QMimeDatabase::MatchExtension);
    }
    return byContent;
}

} // namespace

FilePreviewKind filePreviewKind(const QString& path) {
    const auto file = RegularFile::open(path);
    if (!file) {
        return FilePreviewKind::other;
    }
    const QMimeType type = mimeType(*file);
    if (type.inherits(QStringLiteral("application/pdf"))) {
        return FilePreviewKind::pdf;
    }
    if (isDecodableImage(type)) {
        return FilePreviewKind::image;
    }
    if (isPlayableMedia(type, playableMediaTypes())) {
        return FilePreviewKind::media;
    }
    return readPreviewText(path) ? FilePreviewKind::text : FilePreviewKind::other;
}

} // namespace quillmar
