/*
 * Turns an errno value into an error whose partlyWritten stays null.
 */
#include "platform/core/FileError.h"

namespace quillmar {

FileError FileError::fromErrno(int code, const QString& path, const QString& message) {
    return {code, path, message.arg(path) + QLatin1Char(' ') + qt_error_string(code)};
}

} // namespace quillmar
