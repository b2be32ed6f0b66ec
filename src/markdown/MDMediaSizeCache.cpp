/*
 * Keeps natural media sizes and two kinds of failure in one process-wide set of collections, and
 * measures base64 image data URLs from their headers. A key is never both sized and unavailable:
 * record and markUnavailable each remove it from the other collection. A data URL that could not
 * be measured is tracked separately, so a size can still be recorded for its key later.
 */
#include "markdown/MDMediaSizeCache.h"

#include "markdown/ImageHeaderReader.h"

#include <QHash>
#include <QSet>

namespace quillmar {

namespace {

struct Collections {
    QHash<QString, QSizeF> sizes;
    QSet<QString> unavailableKeys;
    QSet<QString> failedDataURLKeys;
};

// Built on first use and shared by all the static methods; there is no lock.
Collections& collections() {
    static Collections shared;
    return shared;
}

// Enough base64 for 4095 bytes of image: every header we read fits.
constexpr qsizetype maximumBase64Prefix = 5460;
// A comma later than this ends no plausible data URL header.
constexpr qsizetype maximumHeaderBytes = 256;
// Shorter data URLs cannot hold a measurable image.
constexpr qsizetype minimumDataURLBytes = 65;
constexpr double pointsPerInch = 72;

} // namespace

std::optional<QSizeF> MDMediaSizeCache::cachedSize(const QString& key) {
    const Collections& shared = collections();
    if (shared.unavailableKeys.contains(key)) {
        return std::nullopt;
    }
    const auto found = shared.sizes.constFind(key);
    return found == shared.sizes.cend() ? std::nullopt : std::optional<QSizeF>(*found);
}

bool MDMediaSizeCache::record(QSizeF size, const QString& key) {
    // Written as a negated comparison so that NaN is rejected too.
    if (!(size.width() > 0) || !(size.height() > 0)) {
        return false;
    }
    Collections& shared = collections();
    const auto previous = shared.sizes.constFind(key);
    // Must be worked out before the insert, which overwrites the entry being compared. QSizeF
    // compares approximately, so tiny rounding differences do not count as a change.
    const bool changed = previous == shared.sizes.cend() || *previous != size;
    const bool wasUnavailable = shared.unavailableKeys.remove(key);
    shared.sizes.insert(key, size);
    return wasUnavailable || changed;
}

bool MDMediaSizeCache::markUnavailable(const QString& key) {
    Collections& shared = collections();
    shared.sizes.remove(key);
    const bool isNew = !shared.unavailableKeys.contains(key);
    shared.unavailableKeys.insert(key);
    return isNew;
}

bool MDMediaSizeCache::markedUnavailable(const QString& key) {
    return collections().unavailableKeys.contains(key);
}

std::optional<QSizeF> MDMediaSizeCache::dataURLSize(const QString& urlString, const QString& key) {
    // Such strings are turned away without being remembered as failures.
    if (urlString.toUtf8().size() < minimumDataURLBytes || !urlString.startsWith(u"data:image/")) {
        return std::nullopt;
    }
    Collections& shared = collections();
    // Saves decoding the same unmeasurable data again at every layout.
    if (shared.failedDataURLKeys.contains(key)) {
        return std::nullopt;
    }
    const std::optional<QSizeF> size = measureDataURL(urlString);
    if (size) {
        record(*size, key);
    } else {
        shared.failedDataURLKeys.insert(key);
    }
    return size;
}

std::optional<QSizeF> MDMediaSizeCache::measureDataURL(const QString& urlString) {
    const QByteArray bytes = urlString.toUtf8();
    const qsizetype comma = bytes.indexOf(',');
    if (comma < 0 || comma >= maximumHeaderBytes) {
        return std::nullopt;
    }
    // The header must end in the base64 marker, in any letter case, as in "data:image/png;base64".
    if (!bytes.first(comma).toLower().endsWith(";base64")) {
        return std::nullopt;
    }
    const QByteArrayView payload = QByteArrayView(bytes).sliced(comma + 1);
    if (payload.size() <= 3) {
        return std::nullopt;
    }
    // Base64 decodes in groups of four characters, so an incomplete last group is left off: 10
    // characters become 8, which hold up to 6 bytes.
    const qsizetype prefix = std::min(payload.size() / 4 * 4, maximumBase64Prefix);
    const auto decoded = QByteArray::fromBase64Encoding(payload.first(prefix).toByteArray(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    const std::optional<ImageHeader> header = ImageHeaderReader::read(*decoded);
    if (!header || header->pixelWidth < 1 || header->pixelHeight < 1) {
        return std::nullopt;
    }
    // Rotated images are not measured from the header.
    if (header->orientation && *header->orientation != 1) {
        return std::nullopt;
    }
    // Without a stated resolution one pixel counts as one point.
    const double horizontal = header->horizontalResolution.value_or(pointsPerInch);
    const double vertical = header->verticalResolution.value_or(pointsPerInch);
    // Keeps zero, negative and NaN resolutions out of the divisions below.
    if (!(horizontal > 0) || !(vertical > 0)) {
        return std::nullopt;
    }
    // Each axis uses its own resolution: 640 pixels at 144 per inch make 320 points.
    return QSizeF(header->pixelWidth * pointsPerInch / horizontal,
                  header->pixelHeight * pointsPerInch / vertical);
}

} // namespace quillmar
