/*
 * Reads display settings out of an image token's alternative text, writes them back, and computes
 * the size at which the media is laid out. fromToken and altTextWith are counterparts: what one
 * writes, the other must be able to parse. displaySize combines the explicit width with the
 * natural size held by MDMediaSizeCache and falls back to a placeholder shape. It is const for the
 * options but may add an entry to that shared cache.
 */
#include "markdown/MDMediaOptions.h"

#include "markdown/MDMediaSizeCache.h"

#include <QStringList>
#include <cmath>

namespace quillmar {

namespace {

// The width of media without a natural size or an explicit width.
constexpr double placeholderWidth = 200;
// Height over width of the placeholder and of media of unknown shape.
constexpr double placeholderRatio = 0.6;

// Expects lower-case input. "middle" is only read: word() writes "center" for it.
std::optional<MDMediaAlignment> alignmentWord(const QString& lowered) {
    if (lowered == u"left") {
        return MDMediaAlignment::left;
    }
    if (lowered == u"middle" || lowered == u"center") {
        return MDMediaAlignment::center;
    }
    if (lowered == u"right") {
        return MDMediaAlignment::right;
    }
    return std::nullopt;
}

QString word(MDMediaAlignment alignment) {
    switch (alignment) {
    case MDMediaAlignment::left:
        return QStringLiteral("left");
    case MDMediaAlignment::center:
        break;
    case MDMediaAlignment::right:
        return QStringLiteral("right");
    }
    return QStringLiteral("center");
}

bool hasVisibleCharacter(const QString& text) {
    return !text.trimmed().isEmpty();
}

} // namespace

std::optional<MDMediaOptions> MDMediaOptions::fromToken(const MDToken& token) {
    if (token.kind() != MDTokenKind::image || token.params().size() < 2) {
        return std::nullopt;
    }
    MDMediaOptions options;
    QStringList caption;
    for (const QString& part : token.params().at(0).split(u'|')) {
        const QString trimmed = part.trimmed();
        // Alignment is tested first, so a part that is exactly such a word never reaches the
        // caption. "A|left|B|100|right|-5" gives the caption "A|B|-5", right alignment and width
        // 100.
        if (const auto alignment = alignmentWord(trimmed.toLower())) {
            options.alignment = *alignment;
            options.hasExplicitAlignment = true;
            continue;
        }
        bool isNumber = false;
        const double number = trimmed.toDouble(&isNumber);
        if (isNumber && number > 0 && std::isfinite(number)) {
            options.width = number;
        } else if (!trimmed.isEmpty()) {
            caption.append(trimmed);
        }
    }
    options.altText = caption.join(u'|');
    options.urlString = token.params().at(1);
    return options;
}

QString MDMediaOptions::altTextWith(std::optional<double> newWidth,
                                    std::optional<MDMediaAlignment> newAlignment) const {
    QStringList parts;
    if (!altText.isEmpty()) {
        parts.append(altText);
    }
    if (hasExplicitAlignment || newAlignment) {
        parts.append(word(newAlignment.value_or(alignment)));
    }
    // A given width replaces the stored one even when it is not finite; the text then carries no
    // width at all.
    const std::optional<double> written = newWidth ? newWidth : width;
    if (written && std::isfinite(*written)) {
        // At least 1, since fromToken would read a written "0" back as caption text. 240.6 is
        // written as "241".
        parts.append(QString::number(std::max(std::round(*written), 1.0), 'f', 0));
    }
    return parts.join(u'|');
}

QSizeF MDMediaOptions::displaySize(double fontPointSize, double maxWidth, bool unbounded,
                                   const std::optional<QString>& key) const {
    const bool limited = !unbounded && maxWidth > 0;
    // The smallest width and height, about one line of text, but never more than the container's
    // width when that applies.
    const double floor =
        limited ? std::min(std::max(fontPointSize, 1.0), maxWidth) : std::max(fontPointSize, 1.0);
    const auto limit = [&](double value) { return limited ? std::min(value, maxWidth) : value; };
    const QString mediaKey = key.value_or(urlString);
    // Keeps the natural proportions, yet a flat banner of 1000 x 20 shown 200 wide would be 4 high
    // and is raised to the floor.
    const auto heightFor = [&](double shownWidth, const std::optional<QSizeF>& natural) {
        if (natural && natural->width() > 0 && natural->height() > 0) {
            return std::max(shownWidth * natural->height() / natural->width(), floor);
        }
        return std::max(shownWidth * placeholderRatio, floor);
    };

    const double placeholder = limit(std::max(floor, placeholderWidth));
    const QSizeF placeholderSize(placeholder, std::max(placeholder * placeholderRatio, floor));
    // Checked before any measuring, because a successful dataURLSize records a size and would
    // thereby clear the unavailable mark. An explicit width has no effect here.
    if (!hasVisibleCharacter(urlString) || MDMediaSizeCache::markedUnavailable(mediaKey)) {
        return placeholderSize;
    }
    std::optional<QSizeF> natural = MDMediaSizeCache::cachedSize(mediaKey);
    // A measured size is stored under the key, so the next layout finds it in the cache.
    if (!natural) {
        natural = MDMediaSizeCache::dataURLSize(urlString, mediaKey);
    }
    if (width) {
        const double shown = limit(std::max(*width, floor));
        return QSizeF(shown, heightFor(shown, natural));
    }
    if (!natural) {
        return placeholderSize;
    }
    // With a 16 point font and a 500 wide container, 800 x 400 is shown as 200 x 100 and 100 x 50
    // keeps its size.
    const double shown = natural->width() > 0
                             ? limit(std::min(std::max(floor, natural->width()), placeholderWidth))
                             : limit(std::max(floor, placeholderWidth));
    return QSizeF(shown, heightFor(shown, natural));
}

} // namespace quillmar
