#pragma once

#include <QStringList>

class QWidget;

namespace quillmar::test {

// Runs xdotool with the arguments, as real X input to the private X server;
// whether it ran and succeeded.
bool xdotool(const QStringList& arguments);

// Raises the widget's window, gives it the X server's keyboard focus as a
// person's click would, and puts Qt's focus on the widget; whether both came.
bool giveKeyboardTo(QWidget& widget);

} // namespace quillmar::test
