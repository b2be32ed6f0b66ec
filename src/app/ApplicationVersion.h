#pragma once

#include <QString>

namespace quillmar {

// The release this build is, from the project's version in the build files:
// the one place the About box, the updater and the desktop metadata take it.
QString applicationVersion();

} // namespace quillmar
