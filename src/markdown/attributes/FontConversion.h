#pragma once

#include <QFont>
#include <QHash>

namespace quillmar {

// A font turned into its bold, italic, bold italic or monospaced variant, as
// emphasis and code spans need it. Conversions ask the font system and the
// settings, so a styling pass keeps its results in a cache of its own.
struct FontConversion {
    enum class Style { bold, italic, boldItalic, mono };

    QFont font;
    Style style = Style::bold;

    friend bool operator==(const FontConversion&, const FontConversion&) = default;
};

inline size_t qHash(const FontConversion& conversion, size_t seed = 0) noexcept {
    return qHashMulti(seed, conversion.font, static_cast<int>(conversion.style));
}

using FontConversionCache = QHash<FontConversion, QFont>;

// The variant of font in style, from cache when it holds it, else made and
// stored there:
// - bold: a monospaced font stays monospaced (the bold system monospaced font
//   of its size), any other font becomes the bold interface font;
// - italic: the italic interface font (a monospaced font stays as it is);
// - boldItalic: the italic of the bold variant;
// - mono: the system monospaced font of its size, bold when it is bold.
QFont convertedFont(const QFont& font, FontConversion::Style style, FontConversionCache& cache);

} // namespace quillmar
