/*
 * Chooses the counter's wording by testing the cases in a fixed order, and derives the width the
 * counter shares with the field.
 */
#include "sidebar/views/FindStatus.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace quillmar {

FindStatus FindStatus::make(bool invalidExpression, qsizetype textLength, qsizetype count,
                            std::optional<qsizetype> currentIndex) {
    if (invalidExpression)
        //: Find field: the regular expression is invalid
        return {QCoreApplication::translate("FindStatus", "Invalid"), textLength > 0 && count == 0};
    if (textLength == 0)
        return {};
    // Tested before the current index, so a stale index cannot produce a position out of zero
    // matches.
    if (count == 0)
        //: Find field
        return {QCoreApplication::translate("FindStatus", "No results"), true};
    if (currentIndex)
        //: Find field: the current match of all matches
        return {QCoreApplication::translate("FindStatus", "%1 of %2")
                    .arg(QLocale().toString(*currentIndex + 1), QLocale().toString(count)),
                false};
    return {QLocale().toString(count), false};
}

int findFieldAreaWidth(double contentWidth) {
    // A pane of 500 gives 125, one of 200 gives 50 and is raised to 80, and one of 1200 gives 300
    // and is cut to 250.
    return std::clamp(int(std::round(contentWidth * 0.25)), 80, 250);
}

} // namespace quillmar
