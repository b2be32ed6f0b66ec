#pragma once

#include <QList>
#include <QMimeType>

namespace quillmar {

// The MIME types of the audio and video files that the media backend says it
// can decode, asked once. Empty when the backend cannot play anything (for
// example GStreamer without its base plugins, where even making a player
// would crash).
const QList<QMimeType>& playableMediaTypes();

// Whether type is one of playable (or a subtype or alias of one).
bool isPlayableMedia(const QMimeType& type, const QList<QMimeType>& playable);

} // namespace quillmar
