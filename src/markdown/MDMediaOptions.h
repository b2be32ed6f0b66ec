#pragma once

#include "markdown/MDToken.h"

#include <QSizeF>
#include <QString>
#include <optional>

namespace quillmar {

enum class MDMediaAlignment { left, center, right };

// How an image link shows its media. The settings live in the alternative
// text itself, as "|"-separated parts (a caption, an alignment word, a width
// in points), so the markdown stays portable: "Sunset|right|320".
struct MDMediaOptions {
    QString altText;             // the caption parts joined with "|"
    QString urlString;           // the link's URL as written
    std::optional<double> width; // > 0 and finite when present
    MDMediaAlignment alignment = MDMediaAlignment::center;
    bool hasExplicitAlignment = false;

    // The options of an image token with at least two params; none otherwise.
    // A later alignment word or positive number wins over an earlier one; a
    // number that is not positive or not finite is a caption part.
    static std::optional<MDMediaOptions> fromToken(const MDToken& token);

    // The alternative text that stores these options, with a new width and a
    // new alignment where given: caption, alignment, width rounded to a whole
    // number of at least 1.
    QString altTextWith(std::optional<double> newWidth,
                        std::optional<MDMediaAlignment> newAlignment) const;

    // The size at which the media is laid out. fontPointSize is the text
    // font's size at the attachment, maxWidth the width of the text container
    // (ignored when unbounded or not positive), key the media key (urlString
    // when none). Without an explicit width media is never wider than 200.
    QSizeF displaySize(double fontPointSize, double maxWidth, bool unbounded,
                       const std::optional<QString>& key = std::nullopt) const;

    friend bool operator==(const MDMediaOptions&, const MDMediaOptions&) = default;
};

} // namespace quillmar
