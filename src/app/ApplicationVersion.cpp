/*
 * Returns the version string compiled in through the QUILLMAR_VERSION macro.
 */
#include "app/ApplicationVersion.h"

namespace quillmar {

QString applicationVersion() {
    return QStringLiteral(QUILLMAR_VERSION);
}

} // namespace quillmar
