#pragma once

#include <QSizeF>
#include <QString>
#include <optional>

namespace quillmar {

// The process-wide memory of natural media sizes, of media that failed to
// load and of image data URLs that could not be measured, so that a text can
// be laid out at the right height before (or without) loading its media. The
// key is an opaque string the text view derives from the link's URL. Main
// thread only; nothing is ever trimmed.
class MDMediaSizeCache {
public:
    MDMediaSizeCache() = delete;

    // The recorded natural size, or none (always none while unavailable).
    static std::optional<QSizeF> cachedSize(const QString& key);
    // Remembers a natural size; returns whether the text must be laid out
    // again (the key was unavailable, new, or its size changed). Sizes that
    // are not positive are ignored.
    static bool record(QSizeF size, const QString& key);
    // Remembers that the media failed to load; true when that is news.
    static bool markUnavailable(const QString& key);
    // Whether the media of a key failed to load and has no size since.
    static bool markedUnavailable(const QString& key);
    // The natural size of a base64 image data URL, measured once per key from
    // the image header in its first bytes (at most 5460 base64 characters are
    // decoded); none when it is no image data URL or cannot be measured, and a
    // failure is remembered for the key.
    static std::optional<QSizeF> dataURLSize(const QString& urlString, const QString& key);
    // The natural size in points of a base64 image data URL, or none.
    static std::optional<QSizeF> measureDataURL(const QString& urlString);
};

} // namespace quillmar
