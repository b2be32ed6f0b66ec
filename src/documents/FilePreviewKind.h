#pragma once

#include <QString>

namespace quillmar {

// How a file is previewed.
enum class FilePreviewKind {
    image, // a still image that QImageReader decodes
    pdf,
    text,  // plain text in UTF-8
    media, // audio or video that the media backend can play, on request
    other, // anything else: the file's icon and name
};

// The preview kind of the item at path, from its content and its name: the
// MIME type (the content's signature first, the extension where the content
// says nothing) picks images, PDFs, and audio and video in a format the media
// backend decodes (playableMediaTypes()); anything else whose beginning reads
// as plain UTF-8 text is text. Reads at most the start of the
// file (readPreviewText()). Items that are not regular files (missing,
// folders, devices, FIFOs) are other and never opened.
FilePreviewKind filePreviewKind(const QString& path);

} // namespace quillmar
