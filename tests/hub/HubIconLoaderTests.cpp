/*
 * Runs the icon loader against a local test server and checks what it downloads, refuses, shares
 * and cancels. A load that has to wait returns an id and completes later. One answered from the
 * cache or refused at once runs its completion before load returns, and gives no id. Failure
 * arrives as a null image. Handlers often hold back their answer, so that a test can act while the
 * download is certainly still open.
 */
#include "HubTestServer.h"
#include "hub/HubIconLoader.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

// The buffer writes straight into bytes and has to be open before the image can be saved to it.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray picture(int width, int height, const char* format = "PNG") {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    return encoded(image, format);
}

class HubIconLoaderTest : public ::testing::Test {
protected:
    QString address(const QString& path) const {
        return server.baseURL().resolved(QUrl(path)).toString();
    }
    // Loads an address and waits for its completion; none when it never came.
    std::optional<QImage> loadAndWait(const QString& reference) {
        // The optional keeps two outcomes apart: empty means that no completion came, while a null
        // image inside it means that the load failed.
        std::optional<QImage> result;
        loader.load(reference, [&](const QImage& image) { result = image; });
        waitUntil([&] { return result.has_value(); });
        return result;
    }

    // Declared before the loader and so destroyed after it, which keeps the server alive while the
    // loader goes away.
    HubTestServer server;
    HubIconLoader loader;
};

TEST_F(HubIconLoaderTest, ParallelRequestsShareOneDownloadAndTheCacheAnswersAtOnce) {
    std::vector<HubTestServer::Exchange> held;
    // Keeping the exchange without answering leaves the download open, so the second load has to
    // join it.
    server.on("/i.png", [&](const auto& exchange, const QUrlQuery&) { held.push_back(exchange); });
    QImage first, second;
    EXPECT_TRUE(loader.load(address("/i.png"), [&](const QImage& image) { first = image; }));
    EXPECT_TRUE(loader.load(address("/i.png"), [&](const QImage& image) { second = image; }));
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
    EXPECT_EQ(held[0]->request().header("Accept"), "image/png, image/jpeg");
    held[0]->respond(200, "image/png", picture(40, 20));
    ASSERT_TRUE(waitUntil([&] { return !first.isNull() && !second.isNull(); }));
    EXPECT_EQ(first.size(), QSize(40, 20));
    QImage cached;
    // The completion has already run when load returns, so there is no id, and the image can be
    // checked without waiting.
    EXPECT_FALSE(loader.load(address("/i.png"), [&](const QImage& image) { cached = image; }));
    EXPECT_EQ(cached.size(), QSize(40, 20));
    EXPECT_EQ(server.count("/i.png"), 1);
}

TEST_F(HubIconLoaderTest, CancellingTheLastWaiterStopsTheDownload) {
    std::vector<HubTestServer::Exchange> held;
    server.on("/i.png", [&](const auto& exchange, const QUrlQuery&) { held.push_back(exchange); });
    int firstCalls = 0;
    QImage second;
    const auto firstID = loader.load(address("/i.png"), [&](const QImage&) { ++firstCalls; });
    const auto secondID =
        loader.load(address("/i.png"), [&](const QImage& image) { second = image; });
    ASSERT_TRUE(firstID && secondID);
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
    // The second waiter still needs the picture, so the shared download must go on and only the
    // first completion is dropped.
    loader.cancel(*firstID);
    held[0]->respond(200, "image/png", picture(8, 8));
    ASSERT_TRUE(waitUntil([&] { return !second.isNull(); }));
    EXPECT_EQ(firstCalls, 0);

    // The server holds this answer too, so the cancel always comes first.
    server.on("/j.png", [&](const auto& exchange, const QUrlQuery&) { held.push_back(exchange); });
    int calls = 0;
    const auto lone = loader.load(address("/j.png"), [&](const QImage&) { ++calls; });
    ASSERT_TRUE(waitUntil([&] { return server.count("/j.png") == 1; }));
    // With its only waiter gone the download has no purpose, so the connection itself must close.
    // The completion is not called, not even with a null image.
    loader.cancel(*lone);
    // The server sees the connection go.
    EXPECT_TRUE(waitUntil([&] { return server.openExchanges().empty(); }));
    EXPECT_EQ(calls, 0);
}

TEST_F(HubIconLoaderTest, RefusesWhatIsNotASmallPngOrJpeg) {
    server.on("/redirect", [&](const auto& exchange, const QUrlQuery&) {
        exchange->redirect(302, address("/ok.png").toLatin1());
    });
    server.on("/ok.png", [](const auto& exchange, const QUrlQuery&) {
        exchange->respond(200, "image/png", picture(4, 4));
    });
    server.on("/missing",
              [](const auto& e, const QUrlQuery&) { e->respond(404, "image/png", ""); });
    server.on("/gif", [](const auto& exchange, const QUrlQuery&) {
        exchange->respond(200, "image/gif", "GIF89a");
    });
    server.on("/png-as-text", [](const auto& exchange, const QUrlQuery&) {
        exchange->respond(200, "text/plain", picture(4, 4));
    });
    server.on("/announced", [](const auto& exchange, const QUrlQuery&) {
        // The announced length is one byte over 1 MiB (1,048,576), though the body is tiny. The
        // header alone has to be enough for refusal.
        exchange->sendHead(200, {{"Content-Type", "image/png"}, {"Content-Length", "1048577"}});
        exchange->sendBody(picture(4, 4));
    });
    server.on("/counted", [](const auto& exchange, const QUrlQuery&) {
        // Starts with a valid picture, so it is the number of bytes received that must make it
        // fail.
        exchange->respond(200, "image/png", picture(4, 4) + QByteArray(1048577, '\0'));
    });
    server.on("/wide.png", [](const auto& exchange, const QUrlQuery&) {
        // One pixel high, so the file stays small and the width is what gets it refused.
        exchange->respond(200, "image/png", picture(8193, 1));
    });
    server.on("/not-png", [](const auto& exchange, const QUrlQuery&) {
        exchange->respond(200, "image/png", "not a picture");
    });
    for (const char* path : {"/redirect", "/missing", "/gif", "/png-as-text", "/announced",
                             "/counted", "/wide.png", "/not-png"}) {
        const auto result = loadAndWait(address(path));
        ASSERT_TRUE(result) << path;
        EXPECT_TRUE(result->isNull()) << path;
    }
    // Has to come before the load below: it shows that the redirect was not followed. The load
    // then shows that the same picture is accepted when asked for directly.
    EXPECT_EQ(server.count("/ok.png"), 0);
    EXPECT_FALSE(loadAndWait(address("/ok.png"))->isNull());
}

TEST_F(HubIconLoaderTest, RefusedReferencesMakeNoRequest) {
    const QString port = QString::number(server.baseURL().port());
    for (const QString& reference :
         {"ftp://127.0.0.1:" + port + "/i.png", "http://user:pw@127.0.0.1:" + port + "/i.png",
          "http://127.0.0.1:" + port + "/i.png#part", QStringLiteral("/relative.png"),
          QStringLiteral("file:///etc/hosts"), QString()}) {
        bool called = false;
        // The completion gets its null image inside load, so nothing has to be waited for.
        EXPECT_FALSE(loader.load(reference, [&](const QImage& image) { called = image.isNull(); }))
            << reference.toStdString();
        EXPECT_TRUE(called) << reference.toStdString();
    }
}

TEST_F(HubIconLoaderTest, LargePicturesBecomeThumbnails) {
    server.on("/big.jpg", [](const auto& exchange, const QUrlQuery&) {
        exchange->respond(200, "image/jpeg", picture(4000, 3000, "JPEG"));
    });
    const auto result = loadAndWait(address("/big.jpg"));
    ASSERT_TRUE(result && !result->isNull());
    // The longer side is brought down to 192 and the ratio is kept: 3000 * 192 / 4000 = 144.
    EXPECT_EQ(result->size(), QSize(192, 144));
}

TEST_F(HubIconLoaderTest, TheThirtyThirdDistinctDownloadFailsAtOnce) {
    // Never answers, so the downloads stay open and fill up the limit. The differing query makes
    // each address a separate download.
    server.on("/hold", [](const auto&, const QUrlQuery&) {});
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(loader.load(address("/hold?n=" + QString::number(i)), [](const QImage&) {}));
    bool failed = false;
    EXPECT_FALSE(
        loader.load(address("/hold?n=32"), [&](const QImage& image) { failed = image.isNull(); }));
    EXPECT_TRUE(failed);
    // With 32 downloads open this one is still accepted, because it joins the download for n=0 and
    // does not start another.
    EXPECT_TRUE(loader.load(address("/hold?n=0"), [](const QImage&) {}));
    int ended = 0;
    loader.load(address("/hold?n=1"), [&](const QImage& image) { ended += image.isNull(); });
    // Unlike cancel, this does call the waiting completions, each with a null image, so ended
    // becomes 1 before the call returns.
    loader.cancelAll();
    EXPECT_EQ(ended, 1);
}

// Decoding runs on the thread pool: the main thread goes on while a picture
// decodes, and a picture nobody waits for any more is dropped when it is done.
TEST(HubIconLoaderDecodingTest, DecodesOffTheMainThreadAndDropsPicturesNobodyWaitsFor) {
    HubTestServer server;
    QSemaphore release;
    // Changed on a pool thread and read on the main thread, hence atomic. Like the semaphore it is
    // declared before the loader, whose decoder refers to it.
    std::atomic<int> entered = 0;
    std::atomic<bool> offMainThread = true;
    HubIconLoader loader([&](const QByteArray& bytes) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            offMainThread = false;
        ++entered;
        // A decoder on the main thread would hold the loop until this times out.
        release.tryAcquire(1, hangGuardMs);
        return HubIconLoader::thumbnail(bytes);
    });
    for (const QByteArray path : {"/a.png", "/b.png"}) {
        server.on(path, [](const auto& exchange, const QUrlQuery&) {
            exchange->respond(200, "image/png", picture(4, 4));
        });
    }
    const QString first = server.baseURL().resolved(QUrl("/a.png")).toString();
    QImage received;
    ASSERT_TRUE(loader.load(first, [&](const QImage& image) { received = image; }));
    ASSERT_TRUE(waitUntil([&] { return entered == 1; }));
    // The decoder is held at the semaphore, and the main thread gets this far only because
    // decoding does not block it.
    EXPECT_TRUE(received.isNull());
    release.release();
    ASSERT_TRUE(waitUntil([&] { return !received.isNull(); }));
    EXPECT_TRUE(offMainThread);

    const QString second = server.baseURL().resolved(QUrl("/b.png")).toString();
    int calls = 0;
    const auto id = loader.load(second, [&](const QImage&) { ++calls; });
    ASSERT_TRUE(id);
    ASSERT_TRUE(waitUntil([&] { return entered == 2; }));
    // Comes while the decoder is at work, when the download is over and there is only the finished
    // picture left to drop.
    loader.cancel(*id);
    release.release();
    ASSERT_TRUE(waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
    // A result handed over to the main thread may still be queued once the pool is idle. Running
    // the loop gives it the chance to arrive, so that zero calls means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    // Nothing was kept: asking again downloads again.
    release.release();
    QImage again;
    EXPECT_TRUE(loader.load(second, [&](const QImage& image) { again = image; }));
    EXPECT_TRUE(waitUntil([&] { return entered == 3; }));
    EXPECT_EQ(server.count("/b.png"), 2);
}

} // namespace
} // namespace quillmar::test
