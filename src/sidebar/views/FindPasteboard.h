#pragma once

#include <QString>

namespace quillmar {

// The application-wide find text: what was last searched for, shared by every
// find field so find-next works in any window with the bar closed. Linux
// desktops have no system find clipboard, so it lives in the process.
class FindPasteboard {
public:
    static QString text();
    // Replaces the stored text.
    static void setText(const QString& text);
};

} // namespace quillmar
