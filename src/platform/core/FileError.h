#pragma once

#include <QString>
#include <memory>

namespace quillmar {

struct FileIdentity;

// Why a file operation failed: the system error (errno, 0 when there is none),
// the path it concerned and a localized description for the user.
struct FileError {
    int code = 0;
    QString path;
    QString description;
    // What a guarded save that failed part way through rewriting its file
    // left in it (SaveGuard::partlyWritten()), where the save passes it on:
    // its writer records it as the version it last wrote. Held by pointer,
    // as FileIdentity's header needs this one.
    std::shared_ptr<const FileIdentity> partlyWritten;

    // message is a translated sentence with %1 for the path; the system's own
    // text for code follows it.
    static FileError fromErrno(int code, const QString& path, const QString& message);
};

} // namespace quillmar
