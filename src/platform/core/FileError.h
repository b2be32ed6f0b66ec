#pragma once

#include <QString>

namespace quillmar {

// Why a file operation failed: the system error (errno, 0 when there is none),
// the path it concerned and a localized description for the user.
struct FileError {
    int code = 0;
    QString path;
    QString description;

    // message is a translated sentence with %1 for the path; the system's own
    // text for code follows it.
    static FileError fromErrno(int code, const QString& path, const QString& message);
};

} // namespace quillmar
