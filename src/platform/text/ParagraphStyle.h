#pragma once

#include <QMetaType>
#include <cstdint>

namespace quillmar {

// How the lines of one paragraph are measured and placed. Lengths are in points;
// 0 means "not set" for the line-height limits and the multiple.
struct ParagraphStyle {
    enum class Alignment { Natural, Left, Right, Center, Justified };

    Alignment alignment = Alignment::Natural;
    // Extra space after every line fragment of the paragraph.
    double lineSpacing = 0;
    // Space after the paragraph's last line and before its first line.
    double paragraphSpacing = 0;
    double paragraphSpacingBefore = 0;
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    // Scales the natural line height before the limits apply.
    double lineHeightMultiple = 0;
    // Leading indents from the container's leading edge (first line and the others).
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    // Positive: the trailing edge measured from the leading margin; zero or
    // negative: the distance kept from the container's trailing margin.
    double tailIndent = 0;

    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

} // namespace quillmar

Q_DECLARE_METATYPE(quillmar::ParagraphStyle)
