/*
 * Holds the text in a function-local static, created on first use and empty until setText() runs.
 */
#include "sidebar/views/FindPasteboard.h"

namespace quillmar {
namespace {

QString& storedText() {
    static QString text;
    return text;
}

} // namespace

QString FindPasteboard::text() {
    return storedText();
}

void FindPasteboard::setText(const QString& text) {
    storedText() = text;
}

} // namespace quillmar
