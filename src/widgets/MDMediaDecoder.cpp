#include "widgets/MDMediaDecoder.h"

#include "markdown/ImageHeaderReader.h"

#include <QBuffer>
#include <QImageReader>
#include <QPdfDocument>
#include <QThreadPool>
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

// Two at once keep a page of pictures coming without taking the machine.
class DecodingPool : public QThreadPool {
public:
    DecodingPool() { setMaxThreadCount(2); }
};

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

MDMediaImage MDMediaDecoder::decodePdf(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return decodePdf(buffer);
}

MDMediaImage MDMediaDecoder::decodePdf(QIODevice& device) {
    // A random-access device loads at once.
    QPdfDocument document;
    document.load(&device);
    return firstPage(document);
}

QThreadPool& MDMediaDecoder::pool() {
    // Destroyed at exit, after waiting for the work it runs, which every
    // decoder bounds.
    static DecodingPool shared;
    return shared;
}

} // namespace quillmar
