#pragma once

#include <QString>

namespace quillmar {

// The files the user attached to chats in this application. Only these are
// read into a request: a path found in a chat file that came from elsewhere
// is never uploaded on its own. Thread safe.
class AttachedFiles {
public:
    AttachedFiles() = delete;

    // Attachments larger than this are not sent: 1 MiB keeps a request within
    // what vendors accept and stops a wrong pick from uploading a huge file.
    static constexpr qint64 maximumBytes = 1024 * 1024;

    // Records a file the user picked (or confirmed) for attaching.
    static void approve(const QString& path);
    static bool isApproved(const QString& path);
};

} // namespace quillmar
