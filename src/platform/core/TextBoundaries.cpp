#include "platform/core/TextBoundaries.h"

#include <memory>
#include <unicode/ubrk.h>

namespace quillmar {

namespace {
struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorCloser>;
} // namespace

std::vector<qsizetype> graphemeClusterBoundaries(QStringView text) {
    std::vector<qsizetype> boundaries;
    if (text.isEmpty()) {
        boundaries.push_back(0);
        return boundaries;
    }
    UErrorCode status = U_ZERO_ERROR;
    BreakIterator iterator(ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.utf16()),
                                     static_cast<int32_t>(text.size()), &status));
    if (U_FAILURE(status)) {
        // Without ICU data every unit is its own character; offsets stay valid.
        boundaries.reserve(text.size() + 1);
        for (qsizetype index = 0; index <= text.size(); ++index) {
            boundaries.push_back(index);
        }
        return boundaries;
    }
    boundaries.reserve(text.size() / 2 + 2);
    for (int32_t offset = ubrk_first(iterator.get()); offset != UBRK_DONE;
         offset = ubrk_next(iterator.get())) {
        boundaries.push_back(offset);
    }
    return boundaries;
}

} // namespace quillmar
