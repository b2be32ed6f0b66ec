#pragma once

#include <QString>

class QKeyEvent;

namespace quillmar {

// The standard editing command a key press stands for (Linux conventions:
// Qt's standard key sequences, Ctrl where macOS uses Command or Option), or
// an empty string when the key is not bound (it may still type text).
QString commandForKeyEvent(const QKeyEvent& event);

} // namespace quillmar
