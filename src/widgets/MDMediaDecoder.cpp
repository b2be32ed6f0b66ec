#include "widgets/MDMediaDecoder.h"

#include "markdown/ImageHeaderReader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPdfDocument>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>

namespace quillmar {

namespace {

constexpr double pointsPerInch = 72;
// Pages are drawn at twice their size in points, for sharp text on dense screens.
constexpr double pdfRenderScale = 2;

// The resolution the file records, 72 dots per inch when it records none
// (image readers cannot tell "none" from their own default).
std::pair<double, double> dotsPerInch(const QByteArray& data) {
    const std::optional<ImageHeader> header =
        ImageHeaderReader::read(QByteArrayView(data).first(std::min<qsizetype>(data.size(), 4096)));
    const auto valid = [](std::optional<double> dpi) {
        return dpi && *dpi > 0 ? *dpi : pointsPerInch;
    };
    if (!header)
        return {pointsPerInch, pointsPerInch};
    return {valid(header->horizontalResolution), valid(header->verticalResolution)};
}

QSize limitedSize(QSize size, int maximumSide) {
    if (size.width() <= maximumSide && size.height() <= maximumSide)
        return size;
    return size.scaled(maximumSide, maximumSide, Qt::KeepAspectRatio);
}

MDMediaImage firstPage(QPdfDocument& document) {
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return {};
    const QSizeF points = document.pagePointSize(0);
    if (!(points.width() > 0) || !(points.height() > 0))
        return {};
    const QSize pixels =
        limitedSize((points * pdfRenderScale).toSize(), MDMediaDecoder::MaximumDecodedSide);
    QImage page = document.render(0, pixels);
    if (page.isNull())
        return {};
    return MDMediaImage{std::move(page), points, {}};
}

} // namespace

MDMediaImage MDMediaDecoder::decodeImage(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    if (natural.isValid())
        reader.setScaledSize(limitedSize(natural, MaximumDecodedSide));
    const bool animated = reader.supportsAnimation() && reader.imageCount() > 1;
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // The natural size comes from the unscaled picture, turned as it is shown.
    QSizeF pixels = natural.isValid() ? QSizeF(natural) : QSizeF(image.size());
    if ((image.width() > image.height()) != (pixels.width() > pixels.height()) &&
        image.width() != image.height())
        pixels.transpose();
    const auto [horizontal, vertical] = dotsPerInch(data);
    const QSizeF points(pixels.width() * pointsPerInch / horizontal,
                        pixels.height() * pointsPerInch / vertical);
    return MDMediaImage{std::move(image), points, animated ? data : QByteArray()};
}

MDMediaImage MDMediaDecoder::decodeImageFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decodeImage(file.readAll());
}

MDMediaImage MDMediaDecoder::decodePdfFile(const QString& path) {
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return {};
    return firstPage(document);
}

MDMediaImage MDMediaDecoder::decodePdf(const QByteArray& data) {
    // The document reads a file synchronously; a device may load later.
    QTemporaryFile file;
    if (!file.open() || file.write(data) != data.size() || !file.flush())
        return {};
    return decodePdfFile(file.fileName());
}

} // namespace quillmar
