/*
 * Writes small image, PDF and sound files to the caller's path and hands that path back, so a call
 * can stand where a path is expected.
 */
#include "PreviewSamples.h"

#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>

namespace quillmar::test {

QString writePng(const QString& path, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path, "PNG");
    return path;
}

QString writeJpegRotated90(const QString& path, QSize storedSize) {
    QImage image(storedSize, QImage::Format_RGB32);
    image.fill(Qt::red);
    QImageWriter writer(path, "jpeg");
    // Only the orientation tag is written; the pixels stay as stored, so an 8x4 image shows as 4x8
    // once a reader applies it.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    writer.write(image);
    return path;
}

QString writePdf(const QString& path, int pageCount) {
    QPdfWriter writer(path);
    QPainter painter(&writer);
    for (int page = 0; page < pageCount; ++page) {
        // The writer starts on a first page, so three pages take two calls.
        if (page > 0) {
            writer.newPage();
        }
        painter.drawText(QPointF(100, 100), QStringLiteral("Page %1").arg(page + 1));
    }
    return path;
}

QString writeWav(const QString& path) {
    constexpr quint32 sampleRate = 8000;
    // Unsigned 8-bit samples rest at 0x80, not 0; 8000 / 10 gives 800 of them.
    const QByteArray samples(static_cast<qsizetype>(sampleRate / 10), static_cast<char>(0x80));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QDataStream stream(&file);
    stream.setByteOrder(QDataStream::LittleEndian);
    // Raw writes leave out the length prefix that << puts before a string.
    stream.writeRawData("RIFF", 4);
    // The size counts what follows this field: 36 header bytes and 800 samples make 836.
    stream << quint32(36 + samples.size());
    stream.writeRawData("WAVEfmt ", 8);
    stream << quint32(16) << quint16(1) << quint16(1) << sampleRate << sampleRate << quint16(1)
           << quint16(8);
    stream.writeRawData("data", 4);
    stream << quint32(samples.size());
    stream.writeRawData(samples.constData(), static_cast<int>(samples.size()));
    return path;
}

} // namespace quillmar::test
