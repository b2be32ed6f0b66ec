/*
 * Turns the backend's decodable file formats into MIME types and matches a file's type against
 * such a list.
 */
#include "widgets/PlayableMedia.h"

#include <QMediaFormat>

namespace quillmar {

const QList<QMimeType>& playableMediaTypes() {
    static const QList<QMimeType> types = [] {
        QList<QMimeType> found;
        for (const QMediaFormat::FileFormat format :
             QMediaFormat().supportedFileFormats(QMediaFormat::Decode)) {
            const QMimeType type = QMediaFormat(format).mimeType();
            // A format may map to no known MIME type.
            if (type.isValid()) {
                found.append(type);
            }
        }
        return found;
    }();
    return types;
}

bool isPlayableMedia(const QMimeType& type, const QList<QMimeType>& playable) {
    // The direction matters: a candidate more special than the file's type does not match.
    return std::ranges::any_of(
        playable, [&](const QMimeType& candidate) { return type.inherits(candidate.name()); });
}

} // namespace quillmar
