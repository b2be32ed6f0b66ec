#pragma once

#include <QString>
#include <memory>

namespace quillmar {

struct MessageModel;

// The files the user attached to chats. Only these are read into a request:
// a path in a chat file that came from elsewhere is never uploaded on its own.
//
// The user's choice travels with the chat: a file message made here carries
// a seal of its path (an HMAC under a key of this user's keyring), so the
// chat sends the file again after a restart, while a seal copied into or
// forged in another chat file does not match its path. When the keyring
// cannot be reached the choice is kept only until the application ends.
// Thread safe.
class AttachedFiles {
public:
    AttachedFiles() = delete;

    // Attachments larger than this are not sent: 1 MiB keeps a request within
    // what vendors accept and stops a wrong pick from uploading a huge file.
    static constexpr qint64 maximumBytes = 1024 * 1024;

    // What a chat can show of an attached file.
    enum class State {
        // Chosen by the user and present: it goes out with the next request.
        approved,
        // Chosen by the user but gone from its path.
        missing,
        // Not chosen in this application: it is never read.
        notApproved,
    };

    // The file message for a file the user picked (or confirmed) for attaching.
    static std::shared_ptr<MessageModel> makeFileMessage(const QString& path);
    static bool isApproved(const MessageModel& message);
    static State state(const MessageModel& message);
};

} // namespace quillmar
