/*
 * Keeps text that could not be saved as a new file in the local source folder, converting between
 * path strings and encoded file names.
 */
#include "storage/UnsavedCopyInLocal.h"

#include "platform/core/ConflictCopy.h"
#include "storage/SourceService.h"

#include <QDateTime>
#include <QFile>

namespace quillmar {

QString UnsavedCopyInLocal::namedAfter(const QString& name, const QString& extension) {
    return SourceService::localFolderPath() + u'/' + name + u'.' + extension;
}

std::expected<QString, int>
UnsavedCopyInLocal::create(const QString& name, const QString& extension, QByteArrayView bytes) {
    // The plain name serves only as the pattern; the path returned comes from the result.
    const auto created = ConflictCopy::createUnsaved(QFile::encodeName(namedAfter(name, extension)),
                                                     bytes, QDateTime::currentDateTime());
    if (!created) {
        return std::unexpected(created.error());
    }
    return QFile::decodeName(*created);
}

} // namespace quillmar
