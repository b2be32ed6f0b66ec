/*
 * Loads local files, remote pictures and broken links through the media widget and follows each
 * from the link to what is shown. A load that succeeds stores the natural size under the link's
 * cache key and asks the host to lay the line out again; one that fails leaves the key marked as
 * failed and a status text in place of the media. Decoding and downloads finish later through the
 * event loop, so tests wait for them, and a check made without waiting says that the result is
 * there as soon as show returns. Remote cases talk to a small server on the loopback address.
 */
#include "../llm/client/LoopbackHttpServer.h"
#include "MediaFixtures.h"
#include "MediaHostFixture.h"
#include "widgets/MDMediaDownload.h"
#include "widgets/MDMediaImageView.h"
#include "widgets/PlayableMedia.h"

#include <QImageReader>
#include <QLabel>
#include <QMediaPlayer>
#include <QMimeDatabase>

using namespace quillmar;
using namespace quillmar::test;

namespace {

// One file to show and what should come of it. Empty bytes mean that the format could not be
// written; naturalSize is in pixels for pictures and in points for a PDF page.
struct PictureCase {
    const char* name;
    QByteArray bytes;
    MDMediaKind kind;
    QSizeF naturalSize;
};

} // namespace

TEST_F(MediaWidgetFixture, ShowsEveryPictureFormatThisMachineDecodes) {
    // Apart from the 1 × 1 GIF the sizes are not square, so width and height swapped by mistake
    // would show. The .jpeg case has a size of its own, 20 × 30, to tell it from .jpg.
    const QList<PictureCase> cases = {
        {"pic.png", MediaFixtures::image("png", {40, 30}), MDMediaKind::image, {40, 30}},
        {"pic.jpg", MediaFixtures::image("jpg", {40, 30}), MDMediaKind::image, {40, 30}},
        {"pic.jpeg", MediaFixtures::image("jpg", {20, 30}), MDMediaKind::image, {20, 30}},
        {"pic.gif", MediaFixtures::gif(), MDMediaKind::image, {1, 1}},
        {"pic.bmp", MediaFixtures::image("bmp", {40, 30}), MDMediaKind::image, {40, 30}},
        {"pic.webp", MediaFixtures::image("webp", {40, 30}), MDMediaKind::image, {40, 30}},
        {"pic.tiff", MediaFixtures::image("tiff", {40, 30}), MDMediaKind::image, {40, 30}},
        {"pic.svg", MediaFixtures::svg({64, 48}), MDMediaKind::image, {64, 48}},
        {"doc.pdf", MediaFixtures::pdf({300, 400}), MDMediaKind::pdf, {300, 400}},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // A format needs one plugin to write the bytes and another ability, reading, to show them.
        // PDF is not looked up among the image formats, and pic.jpeg is let through by name. The
        // failure is not fatal, so the remaining formats still run.
        if (c.bytes.isEmpty() ||
            (c.kind == MDMediaKind::image &&
             !QImageReader::supportedImageFormats().contains(QFileInfo(name).suffix().toLatin1()) &&
             name != u"pic.jpeg")) {
            ADD_FAILURE() << "no image plugin for this format on this machine";
            continue;
        }
        writeBesideNote(name, c.bytes);
        show(QStringLiteral("![a](%1)\n").arg(name));
        ASSERT_TRUE(waitForKind(c.kind));
        const MDMediaImageView* shown =
            c.kind == MDMediaKind::pdf ? widget->pdfView() : widget->imageView();
        EXPECT_FALSE(shown->image().isNull());
        EXPECT_TRUE(shown->isVisibleTo(widget->view()));
        EXPECT_FALSE(widget->statusLabel()->isVisibleTo(widget->view()));
        EXPECT_EQ(MDMediaSizeCache::cachedSize(keyOf(name)), c.naturalSize);
        // value(0) gives an empty string for an empty list, so a missing relayout fails the
        // comparison instead of reading past the end.
        EXPECT_EQ(view->resizedKeys.value(0), keyOf(name)) << "the line learns the real size";
        EXPECT_EQ(widget->loadedURLString(), keyOf(name));
        // Emptied so that the first key in the next round belongs to the next file.
        view->resizedKeys.clear();
    }
}

TEST_F(MediaWidgetFixture, ShowsACachedImageAtOnceWithoutAnotherRelayout) {
    writeBesideNote("pic.png", MediaFixtures::image("png", {40, 30}));
    show("![a](pic.png)\n");
    ASSERT_TRUE(waitForKind(MDMediaKind::image));
    view->resizedKeys.clear();

    // The alt text, the alignment and the place in the note differ, but the path is the same and
    // so is the key. The widget is new, so the picture can come only from the shared cache, and
    // the kind is checked without waiting.
    show("text\n![b|left](pic.png)\n");
    EXPECT_EQ(widget->loadedMediaKind(), MDMediaKind::image) << "no decoding the second time";
    EXPECT_TRUE(view->resizedKeys.isEmpty());
}

TEST_F(MediaWidgetFixture, AudioAndVideoPlayWhereTheBackEndDecodesThem) {
    const QMimeDatabase types;
    writeBesideNote("sound.wav", MediaFixtures::wav());
    show("![](sound.wav)\n");
    // Sound has no shape of its own: this size is expected at once, whether or not the back-end
    // can play the file.
    EXPECT_EQ(MDMediaSizeCache::cachedSize(keyOf("sound.wav")), QSizeF(300, 72));
    // The type database may know WAV under another name than audio/x-wav, so the type it finds for
    // the file itself counts too.
    if (isPlayableMedia(types.mimeTypeForName("audio/x-wav"), playableMediaTypes()) ||
        isPlayableMedia(types.mimeTypeForFile(folder.filePath("notes/sound.wav")),
                        playableMediaTypes())) {
        EXPECT_EQ(widget->loadedMediaKind(), MDMediaKind::audio);
        EXPECT_NE(widget->player(), nullptr);
        EXPECT_EQ(widget->statusLabel()->text(), "Audio");
    } else {
        ADD_FAILURE() << "the media back-end cannot play WAV here";
    }

    // A portrait clip is laid out at the assumed 16:9 first, then at its own shape.
    writeBesideNote("clip.avi", MediaFixtures::avi({90, 160}));
    show("![](clip.avi)\n");
    const QString key = keyOf("clip.avi");
    // Asserted, because the checks below use the player, which exists only for media that can be
    // played.
    ASSERT_EQ(widget->loadedMediaKind(), MDMediaKind::video)
        << "the media back-end cannot play motion-JPEG AVI here";
    EXPECT_TRUE(view->resizedKeys.contains(key));
    view->resizedKeys.clear();
    // The real size is known once the back-end has opened the clip. The list was emptied just
    // before, so the single key expected below is the second relayout, from the assumed shape to
    // 90 × 160.
    EXPECT_TRUE(waitUntil([&] { return MDMediaSizeCache::cachedSize(key) == QSizeF(90, 160); }));
    EXPECT_FALSE(widget->playerView()->image().isNull()) << "the first frame shows";
    EXPECT_NE(widget->player()->playbackState(), QMediaPlayer::PlayingState)
        << "it does not play by itself";
    EXPECT_EQ(view->resizedKeys, QStringList{key});
    EXPECT_GT(mediaView().mediaFrame().height(), mediaView().mediaFrame().width());
}

TEST_F(MediaWidgetFixture, FormatsTheBackEndCannotPlayShowTheFileIcon) {
    // Nothing here decodes a Core Audio file: making a player for it could
    // crash some back-ends, so the widget shows what the file is.
    writeBesideNote("sound.caf", "caff-not-really");
    show("![](sound.caf)\n");
    // The kind stays unknown although the image view holds a picture: that picture is the file's
    // icon.
    ASSERT_EQ(widget->player(), nullptr);
    EXPECT_EQ(widget->loadedMediaKind(), MDMediaKind::unknown);
    EXPECT_FALSE(widget->imageView()->image().isNull());
    EXPECT_TRUE(widget->imageView()->isVisibleTo(widget->view()));
}

TEST_F(MediaWidgetFixture, AMissingFileIsADropZoneThatIsNotRetried) {
    show("![gone](missing.png)\n");
    const QString key = keyOf("missing.png");
    // No waiting here: a missing local file is known as soon as show returns.
    EXPECT_TRUE(widget->isDropZone());
    EXPECT_EQ(widget->failedURLString(), key);
    EXPECT_EQ(widget->statusLabel()->text(), "drop media here");
    EXPECT_TRUE(widget->placeholderIconView()->isVisibleTo(widget->view()));
    EXPECT_TRUE(MDMediaSizeCache::markedUnavailable(key));
    EXPECT_EQ(view->resizedKeys, QStringList{key});

    // The file appears, but the key stays failed until the editor clears it.
    writeBesideNote("missing.png", MediaFixtures::image("png", {10, 10}));
    // The file is there now, but the key still equals the failed one, so a reload alone does not
    // try again. Clearing the failed key is what lets the next reload through.
    widget->reloadMedia();
    EXPECT_TRUE(widget->isDropZone());
    widget->clearFailedURLString();
    widget->reloadMedia();
    EXPECT_TRUE(waitForKind(MDMediaKind::image));
    EXPECT_FALSE(MDMediaSizeCache::markedUnavailable(key));
}

TEST_F(MediaWidgetFixture, AnUndecodableImageIsADropZoneNamedAfterTheFile) {
    writeBesideNote("broken.png", "this is no picture");
    show("![](broken.png)\n");
    // The file exists, so the failure shows only after decoding was tried, hence the wait. Unlike
    // a missing file, it is named in the label.
    ASSERT_TRUE(waitUntil([&] { return widget->isDropZone(); }));
    EXPECT_EQ(widget->statusLabel()->text(), "broken.png");
    EXPECT_EQ(widget->failedURLString(), keyOf("broken.png"));
}

TEST_F(MediaWidgetFixture, LayoutFollowsAlignmentAndTheTextColumn) {
    writeBesideNote("pic.png", MediaFixtures::image("png", {100, 50}));
    const double padding = view->textContainer()->lineFragmentPadding();
    const double inset = view->textContainerInset().width();
    // Both margins come off each side. With a padding of 5 and no inset, say, the column is 490
    // and a centred picture starts at 5 + (490 − 100) / 2 = 200; left starts at 5 and right at
    // 395.
    const double column = 500 - 2 * padding - 2 * inset;
    const struct {
        const char* markdown;
        double x;
    } cases[] = {
        {"![a|left](pic.png)", padding + inset},
        {"![a](pic.png)", padding + inset + (column - 100) / 2},
        {"![a|right](pic.png)", padding + inset + column - 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markdown);
        show(QString::fromLatin1(c.markdown));
        ASSERT_TRUE(waitForKind(MDMediaKind::image));
        EXPECT_EQ(mediaView().mediaFrame(), QRectF(c.x, (300 - 50) / 2.0, 100, 50));
    }

    // A line lower than the media starts it at the top.
    widget->view()->resize(500, 20);
    // Centring alone would give (20 − 50) / 2 = −15 and cut off the top of the picture.
    EXPECT_EQ(mediaView().mediaFrame().top(), 0);
}

TEST_F(MediaWidgetFixture, AnInvalidLinkShowsItsStatus) {
    show("![a](pic.png)\n");
    // A bold token passed off as media, in the widget that show made, so that the reload meets an
    // attachment with no link in it.
    const MDToken text = firstOf(setMarkdown("**plain**"), MDTokenKind::bold);
    widget->attachment =
        std::make_shared<MessageAttachment>(text.range(), MessageAttachmentType::media, text);
    widget->reloadMedia();
    EXPECT_EQ(widget->statusLabel()->text(), "Invalid media");
    EXPECT_FALSE(widget->loadedURLString().has_value());
    const double font = view->baseFont.pointSizeF();
    EXPECT_EQ(widget->mediaDisplaySize(), QSizeF(font, font));
}

namespace {

// Serves a picture, or holds the request open until the test answers it.
class MediaServer {
public:
    MediaServer()
        : server([this](const std::shared_ptr<LoopbackHttpServer::Exchange>& exchange) {
            // Returning without an answer leaves the exchange open, and the test can pick it up
            // from openExchanges.
            if (exchange->request().path.startsWith("/slow"))
                return;
            if (exchange->request().path.startsWith("/error")) {
                // The body is a web page and not a picture, as servers often send with an error.
                exchange->respond(404, "text/html", "<html>not found</html>");
                return;
            }
            exchange->respond(200, "image/png", picture);
        }) {}
    QString url(const char* path) const {
        return QString::fromLatin1(server.baseUrl()) + QLatin1String(path);
    }
    // Declared before the server, so it is built first and destroyed last: the handler reads it
    // through this for as long as the server lives. A test may replace it before it shows the
    // link.
    QByteArray picture = MediaFixtures::image("png", {30, 20});
    LoopbackHttpServer server;
};

} // namespace

TEST_F(MediaWidgetFixture, LoadsRemoteImagesAndReportsErrorPages) {
    MediaServer remote;
    show(QStringLiteral("![a](%1)\n").arg(remote.url("/pic.png")));
    ASSERT_TRUE(waitForKind(MDMediaKind::image));
    EXPECT_EQ(MDMediaSizeCache::cachedSize(keyOf(remote.url("/pic.png"))), QSizeF(30, 20));

    show(QStringLiteral("![a](%1)\n").arg(remote.url("/error.png")));
    EXPECT_TRUE(waitUntil([&] { return widget->statusLabel()->text() == "Unable to load media"; }));
    EXPECT_EQ(widget->failedURLString(), keyOf(remote.url("/error.png")));
}

TEST_F(MediaWidgetFixture, RemoteMediaPastTheSizeLimitFailsClearly) {
    // The limit is shared by all downloads, so it is put back at the end. The checks in between
    // are EXPECTs for that reason: a failed ASSERT would return early and leave 1000 bytes for
    // later tests.
    const qint64 limit = MDMediaDownload::sizeLimit;
    MDMediaDownload::sizeLimit = 1000;
    MediaServer remote;
    remote.picture = MediaFixtures::image("bmp", {40, 40}); // about 6 KB
    show(QStringLiteral("![a](%1)\n").arg(remote.url("/big.png")));
    EXPECT_TRUE(
        waitUntil([&] { return widget->statusLabel()->text() == "Media is too large to load"; }));
    EXPECT_TRUE(widget->failedURLString().has_value());
    MDMediaDownload::sizeLimit = limit;
}

TEST_F(MediaWidgetFixture, EditingTheLinkCancelsASlowDownloadAndDropsItsResult) {
    MediaServer remote;
    show(QStringLiteral("![a](%1)\n").arg(remote.url("/slow.png")));
    // Asserted before front() is called, as the list is empty until the request arrives. The
    // shared pointer then keeps the exchange at hand after the transfer has ended.
    ASSERT_TRUE(waitUntil([&] { return remote.server.openExchanges().size() == 1; }));
    const std::shared_ptr<LoopbackHttpServer::Exchange> slow =
        remote.server.openExchanges().front();
    EXPECT_TRUE(widget->isDownloading());
    EXPECT_EQ(widget->statusLabel()->text(), "Loading image");

    writeBesideNote("local.png", MediaFixtures::image("png", {12, 12}));
    // bind and not show, because a new widget would have no download to cancel.
    bind("![a](local.png)\n");
    EXPECT_FALSE(widget->isDownloading());
    // The widget drops the download at once, but the server learns of it through the event loop,
    // so only this side is waited for.
    EXPECT_TRUE(waitUntil([&] { return !slow->isOpen(); })) << "the transfer was aborted";
    ASSERT_TRUE(waitForKind(MDMediaKind::image));

    // Even a result that was under way is not shown for the edited link.
    slow->respond(200, "image/png", MediaFixtures::image("png", {99, 99}));
    // Lets a late answer arrive if it still can. Its 99 × 99 could not be mistaken for the 12 × 12
    // of the local picture.
    QCoreApplication::processEvents();
    EXPECT_EQ(widget->loadedURLString(), keyOf("local.png"));
    EXPECT_EQ(widget->imageView()->image().size(), QSize(12, 12));
    // No size is kept for the dropped link either.
    EXPECT_FALSE(MDMediaSizeCache::cachedSize(keyOf(remote.url("/slow.png"))).has_value());
}

TEST(MediaImageCache, EvictsTheLeastRecentlyUsedByCountAndBySize) {
    // The cost follows the natural size at 4 bytes a point and not the 1 × 1 image: 10 × 10 × 4 =
    // 400, 12 × 12 × 4 = 576.
    const auto picture = [](double side) {
        return MDMediaImage{QImage(1, 1, QImage::Format_RGB32), QSizeF(side, side), {}};
    };
    // At most 2 pictures and 1000 bytes.
    MDMediaImageCache cache(2, 1000);
    cache.insert("a", picture(10)); // 400 bytes
    cache.insert("b", picture(10));
    ASSERT_TRUE(cache.object("a").has_value()); // a is now the most recent
    cache.insert("c", picture(10));
    EXPECT_FALSE(cache.object("b").has_value()) << "count limit";
    // This check is a use as well: it makes a more recent than c, so that c is dropped by the next
    // insert. Without it a would go instead.
    EXPECT_TRUE(cache.object("a").has_value());
    EXPECT_EQ(cache.totalCost(), 800);

    cache.insert("d", picture(12)); // 576 bytes: c, the least recent, makes room
    EXPECT_FALSE(cache.object("c").has_value()) << "size limit";
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.totalCost(), 976);
    // 100 × 100 × 4 = 40000 bytes can never fit, and the pictures already there are not thrown out
    // for it: d is still found below.
    cache.insert("huge", picture(100));
    EXPECT_FALSE(cache.object("huge").has_value()) << "never kept alone past the limit";
    EXPECT_TRUE(cache.object("d").has_value());
}
