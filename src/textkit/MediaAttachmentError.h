#pragma once

#include <QString>

namespace quillmar {

// Why a media file could not be copied into a note's folder.
struct MediaAttachmentError {
    // "Quillmar.MediaAttachment" for a view without a note; "File" for a
    // failed folder creation or copy.
    QString domain;
    int code = 0;
    // Localized, for the user.
    QString description;
};

} // namespace quillmar
