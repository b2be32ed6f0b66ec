#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

namespace quillmar::test {

// Small media files made on the spot, one per format the media widget shows.
namespace MediaFixtures {

// A picture of one colour in a format the image plugins can write ("png",
// "jpg", "bmp", "webp", "tiff"); empty when no plugin writes it here.
QByteArray image(const QByteArray& format, QSize size, QColor color = Qt::red);
// A 1 × 1 GIF (the GIF plugin only reads).
QByteArray gif();
QByteArray svg(QSize size);
// A PDF with one page of the given size in points.
QByteArray pdf(QSizeF pageSize);
// Writes a PDF of at least size bytes to path: one page of 200 × 100 points
// with a blue square at its lower left, and past it an unused stream of zeros
// left as a hole in the file, so that it takes no room on the disk. False when
// it cannot be written.
bool writeSparsePdf(const QString& path, qint64 size);
// A quarter of a second of silence.
QByteArray wav();
// A motion-JPEG AVI of a few frames.
QByteArray avi(QSize size);

} // namespace MediaFixtures

} // namespace quillmar::test
