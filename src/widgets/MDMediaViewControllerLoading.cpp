/*
 * Loads the media a link names and shows it, or falls back to a status text or a drop zone.
 * reloadMedia() turns the link into a cache key, returns if that key is already dealt with, and
 * otherwise chooses a loader by kind. Images and PDFs are read or downloaded, decoded on a pool
 * thread and handed to finishLoad() on the main thread, while audio and video go to a
 * QMediaPlayer. Answers can arrive after the link has changed, so the key travels with each load
 * and is compared with the current link before a decoded result is shown or a video size is
 * recorded.
 */
#include "markdown/MDMediaSizeCache.h"
#include "textkit/QMTextView.h"
#include "widgets/MDMediaDecoder.h"
#include "widgets/MDMediaDownload.h"
#include "widgets/MDMediaImageCache.h"
#include "widgets/MDMediaImageView.h"
#include "widgets/MDMediaViewController.h"
#include "widgets/MediaFileReader.h"
#include "widgets/PlayableMedia.h"

#include <QApplication>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QMimeDatabase>
#include <QPointer>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoSink>

namespace quillmar {

namespace {

// The size of the file icon shown for audio or video this machine cannot play.
constexpr int fileIconSide = 48;

// Only a lone "~" or a leading "~/" is expanded. With the home directory /home/me, "~/clips/a.mp4"
// keeps "/clips/a.mp4" after mid(1) and becomes "/home/me/clips/a.mp4"; "~other/a.mp4" stays as it
// is.
QString tildeExpanded(const QString& link) {
    if (link == u"~")
        return QDir::homePath();
    if (link.startsWith(u"~/"))
        return QDir::homePath() + link.mid(1);
    return link;
}

// The size to assume until the real one is known. Images and links of unknown kind get none, so no
// size is recorded for them ahead of decoding.
std::optional<QSizeF> defaultSize(MDMediaKind kind) {
    switch (kind) {
    case MDMediaKind::pdf:
        return MDMediaViewController::DefaultPdfSize;
    case MDMediaKind::video:
        return MDMediaViewController::DefaultVideoSize;
    case MDMediaKind::audio:
        return MDMediaViewController::DefaultAudioSize;
    default:
        return std::nullopt;
    }
}

// Runs work on the media decoding pool and hands its result to done on the
// main thread, unless the controller went away meanwhile.
template <typename Work, typename Done>
void decodeInBackground(MDMediaViewController* controller, Work work, Done done) {
    // The pool thread only carries the guard. It is tested inside the queued call, on the main
    // thread and right before done runs. The call is posted to the application object because the
    // controller may no longer exist by then.
    MDMediaDecoder::pool().start([guard = QPointer<MDMediaViewController>(controller),
                                  work = std::move(work), done = std::move(done)]() mutable {
        MDMediaViewController::LoadResult result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard = std::move(guard), done = std::move(done),
             result = std::move(result)]() mutable {
                if (guard)
                    done(*guard, std::move(result));
            },
            Qt::QueuedConnection);
    });
}

// Links of no known kind are tried as images.
MDMediaImage decode(MDMediaKind kind, const QByteArray& bytes) {
    // Only downloads bring a PDF here; loadLocalFile() decodes a local one straight from the
    // opened file.
    return kind == MDMediaKind::pdf ? MDMediaDecoder::decodePdf(bytes)
                                    : MDMediaDecoder::decodeImage(bytes);
}

// Reads a local image within its limits, or what a PDF's first page needs
// of it, and decodes it.
MDMediaViewController::LoadResult loadLocalFile(const QString& path, MDMediaKind kind) {
    // Runs on a pool thread, so it works from its arguments alone and touches no controller state.
    // A file that may not be read fills refusal; one that is read but cannot be decoded leaves
    // refusal empty and decoded null, and finishLoad() tells the two apart by that.
    MDMediaViewController::LoadResult result;
    if (kind == MDMediaKind::pdf) {
        const auto file = MediaFileReader::openPdf(path);
        if (file)
            result.decoded = MDMediaDecoder::decodePdf(**file);
        else
            result.refusal = file.error().description;
        return result;
    }
    const auto bytes = MediaFileReader::read(path, kind);
    if (bytes)
        result.decoded = decode(kind, *bytes);
    else
        result.refusal = bytes.error().description;
    return result;
}

} // namespace

// Every comparison of links here goes through this key, so two spellings that the text view maps
// to one key count as the same media. Without a text view the link is its own key.
QString MDMediaViewController::cacheKey(const QString& urlString) const {
    return textView ? textView->mediaCacheKey(urlString) : urlString;
}

// Gives no URL only for a link that is empty or all white space. The text view has the first say;
// whatever it cannot resolve, or any link when there is no text view, is taken as a local path.
std::optional<QUrl> MDMediaViewController::resolvedMediaURL(const QString& link) const {
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (textView) {
        if (std::optional<QUrl> url = textView->resolveMediaURL(link))
            return url;
    }
    return QUrl::fromLocalFile(tildeExpanded(link));
}

// True only for a running download. Local files are decoded without a loadingTask_, so this stays
// false while they load.
bool MDMediaViewController::isDownloading() const {
    return loadingTask_ && loadingTask_->isRunning();
}

// Works through the cases from cheapest to dearest: invalid link, key already dealt with, cached
// image, missing file, and last a real load. For a valid link, the earlier link's state is cleared
// only once the key proves new, so a repeated call for the same link does not interrupt a playing
// clip.
void MDMediaViewController::reloadMedia() {
    view();
    const std::optional<MDMediaOptions> linkOptions = options();
    if (!linkOptions) {
        // A link that becomes valid again loads afresh.
        if (loadingTask_)
            loadingTask_->cancel();
        loadingTask_.reset();
        loadedURLString_.reset();
        loadingURLString_.reset();
        //: Media attachment status
        showStatus(QCoreApplication::translate("MDMediaViewController", "Invalid media"),
                   std::nullopt, true);
        return;
    }
    const QString& urlString = linkOptions->urlString;
    const QString key = cacheKey(urlString);
    // Keeps repeated calls from starting the same load twice or retrying one that failed.
    if (key == loadedURLString_ || key == loadingURLString_ || key == failedURLString_)
        return;
    const MDMediaKind kind = mdMediaKind(mdMediaPathExtension(urlString));
    // The old download is stopped before its owner lets go of it. Local decoding already on the
    // pool is not stopped; its result is dropped in finishLoad() when the key no longer matches.
    if (loadingTask_)
        loadingTask_->cancel();
    loadingTask_.reset();
    loadingURLString_.reset();
    failedURLString_.reset();
    clearPlayer();
    if (kind == MDMediaKind::image) {
        // A cached image is shown at once, with no loading status, no file check and no decoding.
        if (const std::optional<MDMediaImage> cached = imageCache().object(key)) {
            showImage(*cached, urlString, key, false);
            return;
        }
    }
    loadedURLString_.reset();
    showStatus(mediaStatusText(kind), std::nullopt, false);
    const std::optional<QUrl> url = resolvedMediaURL(urlString);
    // Only local files can be checked up front; a remote URL that leads nowhere shows up later as
    // a failed load.
    if (!url || (url->isLocalFile() && !QFileInfo::exists(url->toLocalFile()))) {
        showDropZone(key);
        return;
    }
    bool sizeChanged = false;
    // An assumed size is recorded only where none is known, so it cannot replace one measured
    // earlier. sizeChanged remembers whether the layout must follow.
    if (const std::optional<QSizeF> assumed = defaultSize(kind);
        assumed && !MDMediaSizeCache::cachedSize(key))
        sizeChanged = MDMediaSizeCache::record(*assumed, key);
    switch (kind) {
    case MDMediaKind::pdf:
        loadPDF(*url, urlString, key);
        break;
    case MDMediaKind::video:
    case MDMediaKind::audio:
        loadPlayerMedia(*url, kind, urlString, key, sizeChanged);
        break;
    default:
        loadImage(*url, urlString, key);
        break;
    }
}

void MDMediaViewController::loadImage(const QUrl& url, const QString& urlString,
                                      const QString& key) {
    loadDecoded(url, MDMediaKind::image, urlString, key);
}

void MDMediaViewController::loadPDF(const QUrl& url, const QString& urlString, const QString& key) {
    loadDecoded(url, MDMediaKind::pdf, urlString, key);
}

// Marks the key as loading before any work starts, so a reloadMedia() for the same link in the
// meantime returns early. Both branches end in finishLoad(): a local file goes straight to the
// pool, a remote one is downloaded first and then decoded there.
void MDMediaViewController::loadDecoded(const QUrl& url, MDMediaKind kind, const QString& urlString,
                                        const QString& key) {
    loadingURLString_ = key;
    const QString fileName = url.fileName();
    // Captures copies, since it runs after this call has returned and its reference arguments may
    // be gone. The controller comes in as self, after the guard has been tested.
    const auto finish = [kind, urlString, key, fileName](MDMediaViewController& self,
                                                         LoadResult result) {
        self.finishLoad(result, kind, urlString, key, fileName);
    };
    if (url.isLocalFile()) {
        decodeInBackground(
            this, [path = url.toLocalFile(), kind] { return loadLocalFile(path, kind); }, finish);
        return;
    }
    loadingTask_ = std::make_unique<MDMediaDownload>(
        url, [this, kind, key, finish](MDMediaDownload::Result download) {
            // This runs inside the download's own callback, so the object must outlive the call:
            // it is released and deleted from the event loop instead of at once. The key test
            // keeps an answer for an earlier link from discarding the download that has since
            // taken its place.
            if (loadingURLString_ == key && loadingTask_)
                loadingTask_.release()->deleteLater();
            decodeInBackground(
                this,
                [kind, download = std::move(download)] {
                    return LoadResult{.decoded = decode(kind, download.data),
                                      .remote = true,
                                      .tooLarge = download.tooLarge};
                },
                finish);
        });
}

// Shows a decoded result, or the reason there is none, provided the link still has the key the
// load began with. A refusal is tested before the null image, because a refused file has no image
// either and would otherwise get the more general message.
void MDMediaViewController::finishLoad(const LoadResult& result, MDMediaKind kind,
                                       const QString& urlString, const QString& key,
                                       const QString& fileName) {
    const std::optional<MDMediaOptions> linkOptions = options();
    if (linkOptions && cacheKey(linkOptions->urlString) == key) {
        const MDMediaImage& decoded = result.decoded;
        if (!result.refusal.isEmpty()) {
            // Not a file that is read: offer to replace it, saying why.
            showDropZone(key, result.refusal);
        } else if (decoded.isNull()) {
            if (result.tooLarge) {
                //: Media attachment status
                showStatus(QCoreApplication::translate("MDMediaViewController",
                                                       "Media is too large to load"),
                           key, true);
            } else if (kind == MDMediaKind::pdf) {
                //: Media attachment status
                showStatus(
                    QCoreApplication::translate("MDMediaViewController", "Unable to load PDF"), key,
                    true);
            } else if (result.remote) {
                //: Media attachment status
                showStatus(
                    QCoreApplication::translate("MDMediaViewController", "Unable to load media"),
                    key, true);
            } else {
                // A picture no image plugin reads: offer to replace it, by name.
                showDropZone(key, fileName);
            }
        } else if (kind == MDMediaKind::pdf) {
            showPDF(decoded, urlString, key, true);
        } else {
            // Stored under the key that reloadMedia() looks up, so showing this image again needs
            // no decoding. PDFs are not stored here.
            imageCache().insert(key, decoded);
            showImage(decoded, urlString, key, true);
        }
    }
    // A newer load may own this field by now. If the link went from a.png to b.png while a.png was
    // decoding, the field holds the key of b.png and must stay, or b.png could be started a second
    // time.
    if (loadingURLString_ == key)
        loadingURLString_.reset();
}

// Sets up a player for audio or video, or shows a file icon when the format has no decoder.
// Nothing is decoded by this class, so finishLoad() plays no part and the key counts as loaded as
// soon as the file passes its check.
void MDMediaViewController::loadPlayerMedia(const QUrl& url, MDMediaKind kind,
                                            const QString& urlString, const QString& key,
                                            bool sizeChanged) {
    if (!belongsToLink(urlString, key))
        return;
    if (url.isLocalFile()) {
        if (const auto checked = MediaFileReader::check(url.toLocalFile(), kind); !checked) {
            showDropZone(key, checked.error().description);
            return;
        }
    }
    loadedURLString_ = key;
    const QMimeDatabase mimeTypes;
    // A local file can be typed by its content as well as its name; for a remote URL only the name
    // is available.
    const QMimeType type = url.isLocalFile() ? mimeTypes.mimeTypeForFile(url.toLocalFile())
                                             : mimeTypes.mimeTypeForUrl(url);
    if (!isPlayableMedia(type, playableMediaTypes())) {
        // Without a decoder for the format a player would fail (or crash the
        // media back-end): show what the file is instead.
        showState(DisplayState::status);
        statusLabel_->hide();
        const QIcon icon = url.isLocalFile()
                               ? QFileIconProvider().icon(QFileInfo(url.toLocalFile()))
                               : QFileIconProvider().icon(QFileIconProvider::File);
        imageView_->setImage(icon.pixmap(fileIconSide, fileIconSide).toImage(), false);
        imageView_->setToolTip(url.fileName());
        imageView_->show();
    } else {
        player_ = std::make_unique<QMediaPlayer>();
        if (kind == MDMediaKind::video) {
            videoSink_ = std::make_unique<QVideoSink>();
            player_->setVideoSink(videoSink_.get());
            awaitsPosterFrame_ = true;
            // Queued: the sink reports from the media back-end's thread, and
            // asking it anything while it reports would deadlock.
            connect(
                videoSink_.get(), &QVideoSink::videoFrameChanged, this,
                [this, key](const QVideoFrame& frame) {
                    // Only the first frame finds the flag set: it pauses the clip and rewinds it
                    // to the start. Later frames, which come once the user plays the clip, are
                    // just drawn.
                    if (std::exchange(awaitsPosterFrame_, false)) {
                        player_->pause();
                        player_->setPosition(0);
                    }
                    playerView_->setImage(frame.toImage());
                    recordVideoSize(frame.size(), key);
                },
                Qt::QueuedConnection);
            // The back-end names the size with the file's metadata or with its
            // video track, whichever it learns; a paused player draws no frame.
            connect(player_.get(), &QMediaPlayer::metaDataChanged, this, [this, key] {
                recordVideoSize(player_->metaData().value(QMediaMetaData::Resolution).toSize(),
                                key);
            });
            // A paused player draws nothing: the clip starts silently and stops at
            // its first frame, which shows it before it plays and tells its size.
            connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this,
                    [this](QMediaPlayer::MediaStatus status) {
                        // The flag limits this start to the wait for the first frame, so a later
                        // LoadedMedia status does not set the clip playing by itself.
                        if (status == QMediaPlayer::LoadedMedia && awaitsPosterFrame_)
                            player_->play();
                    });
            connect(player_.get(), &QMediaPlayer::tracksChanged, this, [this, key] {
                const QList<QMediaMetaData> tracks = player_->videoTracks();
                if (!tracks.isEmpty())
                    recordVideoSize(tracks.first().value(QMediaMetaData::Resolution).toSize(), key);
            });
        }
        // Set after the connections are made, so that no status, metadata or track signal sent
        // during loading is missed.
        player_->setSource(url);
        //: Media attachment status
        showState(kind == MDMediaKind::video ? DisplayState::video : DisplayState::audio,
                  QCoreApplication::translate("MDMediaViewController", "Audio"));
    }
    layoutControls();
    view()->update();
    if (sizeChanged)
        requestRelayout(key);
}

// Frames, metadata and tracks all report here, in whatever order they come. The key is checked
// against the current link, so a late report from an earlier clip changes nothing.
void MDMediaViewController::recordVideoSize(QSize size, const QString& key) {
    // Metadata without a resolution gives a QSize of -1 by -1, which counts as empty and must not
    // be recorded.
    if (size.isEmpty())
        return;
    const std::optional<MDMediaOptions> linkOptions = options();
    if (!linkOptions || cacheKey(linkOptions->urlString) != key)
        return;
    // The three sources usually repeat one size, so a relayout is asked for only when record()
    // reports a change.
    const bool changed =
        MDMediaSizeCache::record(QSizeF(std::abs(size.width()), std::abs(size.height())), key);
    layoutControls();
    if (changed)
        requestRelayout(key);
}

} // namespace quillmar
