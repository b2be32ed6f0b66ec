/*
 * Opens an ICU set from the pattern and walks its items, each normally a range of code points,
 * handing them to visit one by one.
 */
#include "sidebar/CodePointSets.h"

#include <QChar>
#include <unicode/uset.h>

namespace quillmar {

bool forEachCodePointIn(std::u16string_view pattern, const std::function<void(char32_t)>& visit) {
    UErrorCode status = U_ZERO_ERROR;
    USet* set = uset_openPattern(pattern.data(), int32_t(pattern.size()), &status);
    if (U_FAILURE(status)) {
        return false;
    }
    bool complete = true;
    for (int32_t item = 0; item < uset_getItemCount(set); ++item) {
        UChar32 first = 0;
        UChar32 last = 0;
        // Zero means a range was filled in; a multi-character string gives its length instead and
        // has no single code point to visit, so the walk ends as incomplete.
        if (uset_getItem(set, item, &first, &last, nullptr, 0, &status) != 0 || U_FAILURE(status)) {
            complete = false;
            break;
        }
        for (char32_t codePoint = char32_t(first); codePoint <= char32_t(last); ++codePoint) {
            if (!QChar::isSurrogate(codePoint)) {
                visit(codePoint);
            }
        }
    }
    uset_close(set);
    return complete;
}

} // namespace quillmar
