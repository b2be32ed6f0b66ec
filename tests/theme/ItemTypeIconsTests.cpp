/*
 * Checks which picture, title and tint an item gets from its file extension, and what is used when
 * a preferred image is absent. The fallback tests give ItemTypeIcons an in-memory catalog, edit
 * its contents, and ask the same catalog to name the icon that came back. The later tests use the
 * application's own images, to show that they can be drawn and that tinting recolours a shape
 * without filling its clear parts.
 */
#include "theme/ItemTypeIcons.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

namespace quillmar::itemtype {
namespace {

// A catalog holding only the named images, each a distinct solid picture so
// that a test can tell which one an icon is.
class FakeCatalog : public ImageCatalog {
public:
    QSet<QString> symbols;
    QSet<QString> bundleImages;
    bool hasFolderImage = true;

    QIcon symbol(const QString& name) const override {
        return symbols.contains(name) ? named("symbol:" + name) : QIcon();
    }
    QIcon bundleImage(const QString& name) const override {
        return bundleImages.contains(name) ? named("bundle:" + name) : QIcon();
    }
    QIcon folderImage() const override { return hasFolderImage ? named("folder") : QIcon(); }

    // Which image of this catalog an icon shows.
    QString nameOf(const std::optional<ItemIcon>& icon) const {
        // A reverse lookup by cache key: "none" means there was no icon, and "unknown" an icon
        // this catalog did not make.
        return icon ? images_.key(icon->image.cacheKey(), QStringLiteral("unknown"))
                    : QStringLiteral("none");
    }

private:
    // Makes the icon on first request and hands out copies of it afterwards. Copies of a QIcon
    // share its cache key, which is what nameOf looks up; the pixels are the same black square for
    // every name and could not tell icons apart.
    QIcon named(const QString& name) const {
        if (!icons_.contains(name)) {
            QPixmap pixmap(4, 4);
            pixmap.fill(Qt::black);
            icons_.insert(name, QIcon(pixmap));
            images_.insert(name, icons_.value(name).cacheKey());
        }
        return icons_.value(name);
    }

    // Mutable because the catalog's lookups are const, yet fill these tables on first use.
    mutable QHash<QString, QIcon> icons_;
    mutable QHash<QString, qint64> images_;
};

TEST(ItemTypeIconsTest, NoteIconFallsBackThroughItsSymbolsToTheShippedImage) {
    FakeCatalog catalog;
    catalog.symbols = {"text.pad.header", "doc.text"};
    catalog.bundleImages = {"fileTemplate"};
    // The catalog is changed beneath this one object, so each request has to ask the catalog
    // again; a result remembered from an earlier call would fail the next check.
    const ItemTypeIcons icons(catalog);
    EXPECT_EQ(catalog.nameOf(icons.noteItemIcon()), "symbol:text.pad.header");
    catalog.symbols.remove("text.pad.header");
    EXPECT_EQ(catalog.nameOf(icons.noteItemIcon()), "symbol:doc.text");
    catalog.symbols.clear();
    EXPECT_EQ(catalog.nameOf(icons.noteItemIcon()), "bundle:fileTemplate");
    catalog.bundleImages.clear();
    EXPECT_EQ(icons.noteItemIcon(), std::nullopt);
}

TEST(ItemTypeIconsTest, SourceAndFolderFallBackToTheDesktopFolderImage) {
    FakeCatalog catalog;
    const ItemTypeIcons icons(catalog);
    EXPECT_EQ(catalog.nameOf(icons.sourceItemIcon()), "folder");
    EXPECT_EQ(catalog.nameOf(icons.folderItemIcon()), "folder");
    // A symbol wins over the desktop's folder image, which is still available at this point.
    catalog.symbols = {"externaldrive"};
    EXPECT_EQ(catalog.nameOf(icons.sourceItemIcon()), "symbol:externaldrive");
    catalog.hasFolderImage = false;
    // The externaldrive symbol serves sources only, so without the folder image a folder has
    // nothing left to show.
    EXPECT_EQ(icons.folderItemIcon(), std::nullopt);
}

TEST(ItemTypeIconsTest, ExtensionChoosesTheIconInAnyLetterCase) {
    FakeCatalog catalog;
    catalog.bundleImages = {"boardTemplate", "fileTemplate", "messageTemplate"};
    const ItemTypeIcons icons(catalog);
    // The catalog has no symbols, so the bundle images decide. Notes and plain files share one
    // picture and differ only in title; an unknown or empty extension counts as a plain file.
    const struct {
        const char* extension;
        const char* image;
        const char* title;
    } rows[] = {
        {"md", "bundle:fileTemplate", "Note"},       {"MD", "bundle:fileTemplate", "Note"},
        {"Md", "bundle:fileTemplate", "Note"},       {"llm", "bundle:messageTemplate", "Chat"},
        {"board", "bundle:boardTemplate", "Kanban"}, {"KANBAN", "bundle:boardTemplate", "Kanban"},
        {"txt", "bundle:fileTemplate", "File"},      {"", "bundle:fileTemplate", "File"},
    };
    for (const auto& row : rows) {
        const auto icon = icons.itemTypeIcon(QString::fromLatin1(row.extension));
        EXPECT_EQ(catalog.nameOf(icon), row.image) << row.extension;
        // nameOf accepts an absent icon, but the title check below dereferences it.
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->accessibilityTitle, row.title) << row.extension;
    }
}

TEST(ItemTypeIconsTest, TheApplicationShipsEveryPreferredImage) {
    for (const auto& icon : {sourceItemIcon(), folderItemIcon(), kanbanItemIcon(), noteItemIcon(),
                             chatItemIcon(), fileItemIcon()}) {
        ASSERT_TRUE(icon);
        // A QIcon can be non-null and still have nothing to draw, so an actual pixmap is asked
        // for.
        EXPECT_FALSE(icon->image.pixmap(16, 16).isNull()) << icon->accessibilityTitle.toStdString();
    }
    const ResourceImageCatalog catalog;
    for (const char* symbol : {"externaldrive", "folder", "rectangle.3.group", "text.pad.header",
                               "doc.text", "message", "doc", "magnifyingglass"}) {
        EXPECT_FALSE(catalog.symbol(QString::fromLatin1(symbol)).isNull()) << symbol;
    }
}

TEST(ItemTypeIconsTest, ExtensionChoosesTheTint) {
    // Notes, chats and boards have fixed tints, while other extensions take the secondary label
    // colour of the given appearance.
    const struct {
        const char* extension;
        QColor light;
    } rows[] = {
        {"md", QColor(52, 199, 89)},
        {"MD", QColor(52, 199, 89)},
        {"llm", QColor(88, 86, 214)},
        {"board", QColor(175, 82, 222)},
        {"KANBAN", QColor(175, 82, 222)},
        {"txt", SystemColors::of(Appearance::light).secondaryLabel},
        {"", SystemColors::of(Appearance::light).secondaryLabel},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(itemTypeColor(QString::fromLatin1(row.extension), Appearance::light), row.light)
            << row.extension;
    }
    EXPECT_EQ(itemTypeColor(u"txt", Appearance::dark),
              SystemColors::of(Appearance::dark).secondaryLabel);
}

TEST(ItemTypeIconsTest, TintedPixmapKeepsTheShapeInTheTint) {
    const QPixmap pixmap =
        tintedPixmap(noteItemIcon()->image, QSize(24, 24), QColor(52, 199, 89), 1);
    const QImage image = pixmap.toImage();
    bool sawInk = false;
    bool sawClear = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Only fully opaque pixels have their colour compared. Partly transparent ones at the
            // edges are passed over, since premultiplied storage can round their colour.
            if (pixel.alpha() == 255) {
                sawInk = true;
                EXPECT_EQ(pixel.rgb(), QColor(52, 199, 89).rgb());
            } else if (pixel.alpha() == 0) {
                sawClear = true;
            }
        }
    }
    // Both kinds must occur: a filled square would pass the colour check without showing a shape,
    // and an empty pixmap would never reach it.
    EXPECT_TRUE(sawInk);
    EXPECT_TRUE(sawClear);
}

} // namespace
} // namespace quillmar::itemtype
