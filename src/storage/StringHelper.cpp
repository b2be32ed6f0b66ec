/*
 * Picks and recognizes fixed-width fonts and finds line ends in text, as helpers without state.
 */
#include "storage/StringHelper.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

namespace quillmar {

QFont StringHelper::monospacedFont(const QFont& font) {
    QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (font.pointSizeF() > 0) {
        monospaced.setPointSizeF(font.pointSizeF());
    } else {
        // A font sized in pixels reports a point size of -1, so its pixel size is carried over
        // instead.
        monospaced.setPixelSize(font.pixelSize());
    }
    monospaced.setWeight(font.bold() ? QFont::Bold : QFont::Normal);
    monospaced.setItalic(false);
    return monospaced;
}

bool StringHelper::isMonospaced(const QFont& font) {
    if (QFontInfo(font).fixedPitch()) {
        return true;
    }
    const QFontMetricsF metrics(font);
    const qreal narrow = metrics.horizontalAdvance(u'i');
    // A zero advance is ruled out first, since a font without usable widths would otherwise
    // compare as equal throughout.
    return narrow > 0 && qFuzzyCompare(narrow, metrics.horizontalAdvance(u'W')) &&
           qFuzzyCompare(narrow, metrics.horizontalAdvance(u'.'));
}

bool StringHelper::isLineBreak(char16_t unit) {
    switch (unit) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u'\u0085':
    case u'\u2028':
    case u'\u2029':
        return true;
    default:
        return false;
    }
}

qsizetype StringHelper::lineEndLength(const SplitText& text, qsizetype index) {
    if (index < 0 || index >= text.size()) {
        return 0;
    }
    // Each break unit counts by itself: in "ab\r\ncd" index 0 gives 2, and index 3, the LF, gives
    // 0.
    for (qsizetype position = index; position < text.size(); ++position) {
        if (isLineBreak(text[position].unicode())) {
            return position - index;
        }
    }
    return text.size() - index;
}

} // namespace quillmar
