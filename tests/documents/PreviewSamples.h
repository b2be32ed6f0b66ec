#pragma once

#include <QSize>
#include <QString>

namespace quillmar::test {

// Sample files of the kinds a preview tells apart, written into a folder by
// Qt itself so that every test reads a real file. Each returns the path.
QString writePng(const QString& path, QSize size = QSize(8, 4));
// A JPEG stored sideways whose EXIF orientation turns it upright.
QString writeJpegRotated90(const QString& path, QSize storedSize);
QString writePdf(const QString& path, int pageCount = 1);
// A tenth of a second of silence as 8 kHz 8-bit mono PCM.
QString writeWav(const QString& path);

} // namespace quillmar::test
