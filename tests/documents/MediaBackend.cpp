#include <QByteArray>
#include <QtGlobal>

namespace {

// The test machine's GStreamer has no base plugins, with which Qt's GStreamer
// backend offers no formats at all; the FFmpeg backend decodes WAV files
// everywhere, so media previews are tested for real. Set before the first
// use of Qt Multimedia; a backend chosen from outside wins.
const bool mediaBackendChosen = [] {
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", QByteArrayLiteral("ffmpeg"));
    }
    return true;
}();

} // namespace
