/*
 * Compares a base font size strictly with the note font limits, so a size exactly at a limit
 * allows no step beyond it.
 */
#include "documents/TextZoomControlling.h"

#include "textkit/QMTextView.h"

namespace quillmar {

bool TextZoomControlling::canZoomInFrom(double pointSize) {
    return pointSize < QMTextView::MaximumBaseFontSize;
}

bool TextZoomControlling::canZoomOutFrom(double pointSize) {
    return pointSize > QMTextView::MinimumBaseFontSize;
}

} // namespace quillmar
