/*
 * Makes font variants on demand and remembers them in the caller's cache, keyed by source font and
 * style.
 */
#include "markdown/attributes/FontConversion.h"

#include "storage/StringHelper.h"
#include "theme/InterfaceFonts.h"

namespace quillmar {

namespace {

QFont boldFont(const QFont& font) {
    if (StringHelper::isMonospaced(font)) {
        QFont bold = font;
        // Set before the call below, since monospacedFont gives a bold font only for a bold one.
        bold.setWeight(QFont::Bold);
        return StringHelper::monospacedFont(bold);
    }
    return boldInterfaceFont(font);
}

QFont makeFont(const QFont& font, FontConversion::Style style) {
    switch (style) {
    case FontConversion::Style::bold:
        return boldFont(font);
    case FontConversion::Style::italic:
        return italicInterfaceFont(font);
    case FontConversion::Style::boldItalic:
        // Bold comes first: a monospaced font turns into its bold monospaced form, which the
        // italic step then leaves as it is.
        return italicInterfaceFont(boldFont(font));
    case FontConversion::Style::mono:
        return StringHelper::monospacedFont(font);
    }
    return font;
}

} // namespace

QFont convertedFont(const QFont& font, FontConversion::Style style, FontConversionCache& cache) {
    const FontConversion key{font, style};
    if (const auto cached = cache.constFind(key); cached != cache.cend()) {
        return *cached;
    }
    QFont converted = makeFont(font, style);
    cache.insert(key, converted);
    return converted;
}

} // namespace quillmar
