#pragma once

#include <QString>

class QKeyEvent;

namespace quillmar {

// The standard editing command a key press stands for, by the desktop's
// conventions as Qt's standard key sequences give them, or an empty string
// when the key is not bound (it may still type text).
QString commandForKeyEvent(const QKeyEvent& event);

} // namespace quillmar
