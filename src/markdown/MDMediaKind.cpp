/*
 * Sorts media links into image, PDF, video, audio or unknown by file extension alone, without
 * looking at the media itself. mdMediaPathExtension reduces a URL string to a lower-case
 * extension, and mdMediaKind looks such an extension up in three fixed sets plus the single word
 * "pdf". The same sets make up the supported extensions, so an entry added to one of them is both
 * recognized and offered.
 */
#include "markdown/MDMediaKind.h"

#include <QCoreApplication>
#include <QUrl>

namespace quillmar {

namespace {

using namespace Qt::StringLiterals;

const QSet<QString>& imageExtensions() {
    static const QSet<QString> set{u"apng"_s, u"avif"_s, u"bmp"_s,  u"gif"_s, u"heic"_s,
                                   u"heif"_s, u"ico"_s,  u"jpeg"_s, u"jpg"_s, u"png"_s,
                                   u"tif"_s,  u"tiff"_s, u"webp"_s};
    return set;
}
const QSet<QString>& videoExtensions() {
    static const QSet<QString> set{u"3g2"_s, u"3gp"_s,  u"avi"_s, u"m4v"_s, u"mkv"_s, u"mov"_s,
                                   u"mp4"_s, u"mpeg"_s, u"mpg"_s, u"qt"_s,  u"webm"_s};
    return set;
}
const QSet<QString>& audioExtensions() {
    static const QSet<QString> set{u"aac"_s,  u"aif"_s, u"aiff"_s, u"caf"_s,
                                   u"flac"_s, u"m4a"_s, u"mp3"_s,  u"wav"_s};
    return set;
}

// The text after the last "." of the last path component; empty without one.
QString extensionOfPath(QStringView path) {
    // Without a slash lastIndexOf gives -1, so the name starts at 0. Dropping the directories
    // first keeps the dot in "v1.2/photo" from counting.
    const QStringView name = path.sliced(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Copied into a QString because the view may point into a caller's temporary.
    return dot < 0 ? QString() : name.sliced(dot + 1).toString();
}

} // namespace

MDMediaKind mdMediaKind(QStringView fileExtension) {
    // The sets hold lower-case entries only, so " PNG " has to become "png" before the lookup.
    const QString extension = fileExtension.trimmed().toString().toLower();
    if (imageExtensions().contains(extension)) {
        return MDMediaKind::image;
    }
    if (extension == u"pdf") {
        return MDMediaKind::pdf;
    }
    if (videoExtensions().contains(extension)) {
        return MDMediaKind::video;
    }
    if (audioExtensions().contains(extension)) {
        return MDMediaKind::audio;
    }
    return MDMediaKind::unknown;
}

QString mdMediaPathExtension(const QString& urlString) {
    const QString trimmed = urlString.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid()) {
        const QString extension = extensionOfPath(url.path());
        if (!extension.isEmpty()) {
            return extension.toLower();
        }
    }
    // Reached when the strict parse fails or its path has no extension. The path is then cut out
    // by hand: "my photo.PNG?v=2#top" becomes "my photo.PNG" and yields "png".
    QStringView path = trimmed;
    path = path.first(path.indexOf(u'#') < 0 ? path.size() : path.indexOf(u'#'));
    path = path.first(path.indexOf(u'?') < 0 ? path.size() : path.indexOf(u'?'));
    return extensionOfPath(QUrl::fromPercentEncoding(path.toUtf8())).toLower();
}

const QSet<QString>& mdMediaSupportedFileExtensions() {
    // PDF has no set of its own, so it is added here to match the separate test in mdMediaKind.
    static const QSet<QString> all =
        imageExtensions() + videoExtensions() + audioExtensions() + QSet<QString>{u"pdf"_s};
    return all;
}

QString mediaStatusText(MDMediaKind kind) {
    switch (kind) {
    case MDMediaKind::image:
        //: Media attachment status
        return QCoreApplication::translate("MDMediaKind", "Loading image");
    case MDMediaKind::pdf:
        //: Media attachment status
        return QCoreApplication::translate("MDMediaKind", "Loading PDF");
    case MDMediaKind::video:
        //: Media attachment status
        return QCoreApplication::translate("MDMediaKind", "Loading video");
    case MDMediaKind::audio:
        //: Media attachment status
        return QCoreApplication::translate("MDMediaKind", "Loading audio");
    // Falls through to the generic text; without a default label the compiler can warn about an
    // unhandled kind.
    case MDMediaKind::unknown:
        break;
    }
    //: Media attachment status
    return QCoreApplication::translate("MDMediaKind", "Loading media");
}

} // namespace quillmar
