/*
 * Builds small media files in memory for the widget tests, so that none have to be kept on disk.
 * Pictures and the plain PDF come from Qt's own writers, while sound and video are put together
 * from nested RIFF chunks by the helpers at the top. The sparse PDF is the exception: it goes
 * straight to a file, with a large hole in the middle. Offsets and sizes are computed from the
 * bytes gathered so far, so the order of appending matters throughout.
 */
#include "MediaFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>
#include <algorithm>

namespace quillmar::test::MediaFixtures {

namespace {

// RIFF numbers are little-endian, so the value is converted first and its four bytes are copied as
// they lie in memory: 1 becomes 01 00 00 00.
void appendU32(QByteArray& bytes, quint32 value) {
    const quint32 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), 4);
}

void appendU16(QByteArray& bytes, quint16 value) {
    const quint16 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), 2);
}

// Writes the four-character id, the body's size and the body. Chunks start at even offsets, so an
// odd body gets a zero byte that the size does not count: a body of 5 bytes states 5 and takes 8 +
// 5 + 1 = 14.
QByteArray chunk(const char* id, const QByteArray& body) {
    QByteArray bytes(id, 4);
    appendU32(bytes, static_cast<quint32>(body.size()));
    bytes += body;
    if (body.size() % 2)
        bytes.append('\0');
    return bytes;
}

QByteArray list(const char* type, const QByteArray& body) {
    // The list type is part of the body, so the stated size includes its four bytes.
    return chunk("LIST", QByteArray(type, 4) + body);
}

} // namespace

QByteArray image(const QByteArray& format, QSize size, QColor color) {
    // The check looks for "jpg" under the name "jpeg". Where Qt has no writer for a format the
    // result is empty, which callers can test for.
    if (!QImageWriter::supportedImageFormats().contains(format == "jpg" ? "jpeg" : format))
        return {};
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    // 72 dots per inch: one pixel is one point.
    picture.setDotsPerMeterX(2835);
    // 72 dots per inch divided by 0.0254 metres per inch gives 2834.6, rounded to 2835.
    picture.setDotsPerMeterY(2835);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format.constData());
    return bytes;
}

QByteArray gif() {
    static const unsigned char bytes[] = {'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01,
                                          0x00, 0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                          0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    // The length is passed explicitly because the data contains zero bytes, at which a plain
    // string would end.
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

QByteArray svg(QSize size) {
    // Each arg() call fills both places of the lowest number left, so the width goes to the
    // picture and the rectangle alike, and then the height.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">"
                          "<rect width=\"%1\" height=\"%2\" fill=\"#3a7\"/></svg>")
        .arg(size.width())
        .arg(size.height())
        .toUtf8();
}

QByteArray pdf(QSizeF pageSize) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(pageSize, QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    // These are units of the writer's resolution, not points.
    painter.fillRect(QRect(0, 0, 100, 100), Qt::blue);
    // Finishes the document while the buffer is still open; the bytes would be incomplete if they
    // were returned before.
    painter.end();
    return bytes;
}

// Writes a valid one-page PDF of at least the given size that takes little disk space. Objects 1
// to 4 make up the page, and object 5 is an unreferenced stream that holds the padding. The file
// ends up somewhat larger than size, because the head of object 5 and the tail come on top.
bool writeSparsePdf(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray head = "%PDF-1.4\n";
    QList<qint64> offsets;
    // Notes where the object starts before appending it. The number is the count of offsets so
    // far, so the objects are numbered from 1 in the order of the calls, and the references
    // between them rely on that order.
    const auto object = [&](const QByteArray& body) {
        offsets.append(head.size());
        head += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const QByteArray square = "0 0 1 rg 0 0 100 100 re f";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>");
    object("<< /Length " + QByteArray::number(square.size()) + " >>\nstream\n" + square +
           "\nendstream");
    const qint64 padding = std::max<qint64>(0, size - head.size());
    // Object 5 is recorded by hand, as its body is not held in memory.
    offsets.append(head.size());
    head += "5 0 obj\n<< /Length " + QByteArray::number(padding) + " >>\nstream\n";
    QByteArray tail = "\nendstream\nendobj\n";
    // Taken while the tail holds only the end of object 5, so it points exactly at the word xref
    // added next.
    const qint64 xref = head.size() + padding + tail.size();
    tail += "xref\n0 6\n0000000000 65535 f \n";
    for (const qint64 offset : offsets) {
        // Entries in this table have a fixed length of 20 bytes, hence the padded number and the
        // space before the line break. The first object follows the 9 bytes of the header line and
        // becomes 0000000009.
        tail += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    tail +=
        "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    // Seeking past the end and writing there leaves the padding as a hole.
    return file.write(head) == head.size() && file.seek(head.size() + padding) &&
           file.write(tail) == tail.size();
}

QByteArray wav() {
    constexpr quint32 rate = 8000;
    const QByteArray samples(rate / 2, '\0'); // 16-bit mono: a quarter second
    QByteArray format;
    appendU16(format, 1); // PCM
    // One channel. The fields that follow are the sample rate, 8000 * 2 = 16000 bytes per second,
    // 2 bytes per sample frame and 16 bits per sample.
    appendU16(format, 1);
    appendU32(format, rate);
    appendU32(format, rate * 2);
    appendU16(format, 2);
    appendU16(format, 16);
    return chunk("RIFF", QByteArray("WAVE") + chunk("fmt ", format) + chunk("data", samples));
}

// Makes a silent Motion JPEG video of five identical frames at ten per second, half a second in
// all. It needs Qt's JPEG writer; without it the frames are empty.
QByteArray avi(QSize size) {
    constexpr quint32 frames = 5;
    constexpr quint32 framesPerSecond = 10;
    const QByteArray frame = image("jpg", size, Qt::darkGreen);
    const auto width = static_cast<quint32>(size.width());
    const auto height = static_cast<quint32>(size.height());

    QByteArray mainHeader;
    // The first value is the time per frame in microseconds: 1,000,000 / 10 = 100,000.
    for (const quint32 value : {1'000'000 / framesPerSecond, 0U, 0U, 0x10U, frames, 0U, 1U,
                                static_cast<quint32>(frame.size()), width, height, 0U, 0U, 0U, 0U})
        appendU32(mainHeader, value);

    QByteArray streamHeader("vidsMJPG");
    appendU32(streamHeader, 0);
    appendU32(streamHeader, 0); // priority and language
    // The frame rate is the third value divided by the second, 10 / 1.
    for (const quint32 value :
         {0U, 1U, framesPerSecond, 0U, frames, static_cast<quint32>(frame.size()), 0xFFFFFFFFU, 0U})
        appendU32(streamHeader, value);
    for (const quint16 value : {quint16(0), quint16(0), quint16(width), quint16(height)})
        appendU16(streamHeader, value);

    QByteArray bitmapHeader;
    // The header's own size: the fields up to the format name take 20 bytes and the five numbers
    // after it another 20.
    appendU32(bitmapHeader, 40);
    appendU32(bitmapHeader, width);
    appendU32(bitmapHeader, height);
    appendU16(bitmapHeader, 1);
    appendU16(bitmapHeader, 24);
    bitmapHeader += "MJPG";
    for (const quint32 value : {width * height * 3, 0U, 0U, 0U, 0U})
        appendU32(bitmapHeader, value);

    QByteArray movie;
    QByteArray index;
    for (quint32 i = 0; i < frames; ++i) {
        index += "00dc";
        appendU32(index, 0x10);
        // Offsets count from the list type "movi", whose four bytes come before the first frame,
        // and must be taken before the frame is appended. With frames of 100 bytes each chunk
        // takes 108, so the offsets are 4, 112, 220 and so on.
        appendU32(index, static_cast<quint32>(movie.size() + 4));
        // The size without chunk head or padding byte, as the chunk itself states it.
        appendU32(index, static_cast<quint32>(frame.size()));
        movie += chunk("00dc", frame);
    }
    const QByteArray header =
        list("hdrl", chunk("avih", mainHeader) +
                         list("strl", chunk("strh", streamHeader) + chunk("strf", bitmapHeader)));
    return chunk("RIFF", QByteArray("AVI ") + header + list("movi", movie) + chunk("idx1", index));
}

} // namespace quillmar::test::MediaFixtures
