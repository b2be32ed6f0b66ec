#pragma once

#include <QStringList>

namespace quillmar::test {

// Runs xdotool with the arguments, as real X input to the private X server;
// whether it ran and succeeded.
bool xdotool(const QStringList& arguments);

} // namespace quillmar::test
