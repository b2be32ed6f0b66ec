/*
 * Checks that an icon view shows only the icon of its latest configure() call, however late an
 * earlier download ends. The server holds the old icon's request open, so the test decides when it
 * ends: after the new icon is in place.
 */
#include "HubServiceTestFixture.h"
#include "hub/views/HubMessageIconView.h"

#include <QBuffer>

namespace quillmar::test {
namespace {

QByteArray png(Qt::GlobalColor color) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG keeps colours exactly, so a pixel of the solid image can be compared for equality.
    image.save(&buffer, "PNG");
    return bytes;
}

using HubMessageIconViewTest = HubServiceFixture;

// A cell reused for another message while its first icon still downloads
// shows the new icon, also once the old download ends.
TEST_F(HubMessageIconViewTest, AReusedViewNeverShowsThePreviousIcon) {
    std::vector<HubTestServer::Exchange> held;
    server.on("old.png", [&](const auto& exchange, const QUrlQuery&) { held.push_back(exchange); });
    server.on("new.png", [](const auto& exchange, const QUrlQuery&) {
        exchange->respond(200, "image/png", png(Qt::blue));
    });
    HubService& hub = make();
    const QString base = server.baseURL().toString();

    HubMessageIconView reused;
    HubMessageIconView other;
    reused.configure(base + "/old.png", &hub);
    other.configure(base + "/old.png", &hub);
    // Only held[0] is ever answered, so that one request has to serve both views.
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
    EXPECT_TRUE(reused.image().isNull());

    reused.configure(base + "/new.png", &hub);
    ASSERT_TRUE(waitUntil([&] { return !reused.image().isNull(); }));
    EXPECT_EQ(reused.image().pixelColor(8, 8), QColor(Qt::blue));

    held[0]->respond(200, "image/png", png(Qt::red));
    // `other` turning red shows that the old download was delivered; only then does the blue in
    // `reused` prove anything.
    ASSERT_TRUE(waitUntil([&] { return !other.image().isNull(); }));
    EXPECT_EQ(other.image().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(reused.image().pixelColor(8, 8), QColor(Qt::blue));

    // An empty reference shows the placeholder at once.
    reused.configure(QString(), &hub);
    EXPECT_TRUE(reused.showsPlaceholder());
    EXPECT_TRUE(reused.image().isNull());
}

} // namespace
} // namespace quillmar::test
