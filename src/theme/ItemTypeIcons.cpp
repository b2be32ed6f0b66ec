/*
 * Turns a file extension or a named item type into a titled icon and a tint colour. Extensions
 * pass through kind(), which both the icon and the colour lookup switch on, so the two agree on
 * what an extension means. Icon lookups ask an ImageCatalog for symbols in order of preference,
 * then for a bundle or folder image; a null QIcon moves the search on, and nullopt comes out when
 * nothing is found. The free icon functions forward to one shared ItemTypeIcons over the resource
 * catalog. tintedPixmap stands apart and recolours whatever icon it is given.
 */
#include "theme/ItemTypeIcons.h"

#include "theme/ThemeService.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QStyle>

namespace quillmar::itemtype {

namespace {

QIcon iconResource(const QString& name) {
    // A QIcon built from a missing file is still not null, so existence is checked first; the
    // fallbacks in symbolIcon and firstOf depend on isNull().
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

enum class Kind { note, chat, kanban, file };

// Expects the extension without its dot: "MD" lowers to "md" and gives note, while ".md" or an
// empty view falls through to file.
Kind kind(QStringView pathExtension) {
    const QString lowered = pathExtension.toString().toLower();
    if (lowered == u"md") {
        return Kind::note;
    }
    if (lowered == u"llm") {
        return Kind::chat;
    }
    if (lowered == u"board" || lowered == u"kanban") {
        return Kind::kanban;
    }
    return Kind::file;
}

} // namespace

QIcon ResourceImageCatalog::symbol(const QString& name) const {
    return iconResource(name);
}

QIcon ResourceImageCatalog::bundleImage(const QString& name) const {
    return iconResource(name);
}

QIcon ResourceImageCatalog::folderImage() const {
    return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
}

// Keeps only a reference, so the catalog must outlive this object.
ItemTypeIcons::ItemTypeIcons(const ImageCatalog& catalog)
    : catalog_(catalog) {}

std::optional<ItemIcon> ItemTypeIcons::symbolIcon(const QString& title,
                                                  const QString& symbol) const {
    QIcon image = catalog_.symbol(symbol);
    if (image.isNull()) {
        image = catalog_.folderImage();
    }
    if (image.isNull()) {
        return std::nullopt;
    }
    return ItemIcon{image, title};
}

namespace {

// The first symbol the catalog has, else the bundle image.
std::optional<ItemIcon> firstOf(const ImageCatalog& catalog, const QString& title,
                                std::initializer_list<const char*> symbols, const char* bundle) {
    // List order is preference order: for a note, "text.pad.header" wins over "doc.text", and
    // "fileTemplate" is tried only when both are null.
    for (const char* symbol : symbols) {
        if (QIcon image = catalog.symbol(QString::fromLatin1(symbol)); !image.isNull()) {
            return ItemIcon{image, title};
        }
    }
    if (QIcon image = catalog.bundleImage(QString::fromLatin1(bundle)); !image.isNull()) {
        return ItemIcon{image, title};
    }
    return std::nullopt;
}

} // namespace

std::optional<ItemIcon> ItemTypeIcons::sourceItemIcon() const {
    //: Item type icon
    return symbolIcon(QCoreApplication::translate("ItemTypeIcons", "Source"),
                      QStringLiteral("externaldrive"));
}

std::optional<ItemIcon> ItemTypeIcons::folderItemIcon() const {
    //: Item type icon
    return symbolIcon(QCoreApplication::translate("ItemTypeIcons", "Folder"),
                      QStringLiteral("folder"));
}

std::optional<ItemIcon> ItemTypeIcons::kanbanItemIcon() const {
    //: Item type icon
    return firstOf(catalog_, QCoreApplication::translate("ItemTypeIcons", "Kanban"),
                   {"rectangle.3.group"}, "boardTemplate");
}

std::optional<ItemIcon> ItemTypeIcons::noteItemIcon() const {
    //: Item type icon
    return firstOf(catalog_, QCoreApplication::translate("ItemTypeIcons", "Note"),
                   {"text.pad.header", "doc.text"}, "fileTemplate");
}

std::optional<ItemIcon> ItemTypeIcons::chatItemIcon() const {
    //: Item type icon
    return firstOf(catalog_, QCoreApplication::translate("ItemTypeIcons", "Chat"), {"message"},
                   "messageTemplate");
}

std::optional<ItemIcon> ItemTypeIcons::fileItemIcon() const {
    //: Item type icon
    return firstOf(catalog_, QCoreApplication::translate("ItemTypeIcons", "File"), {"doc"},
                   "fileTemplate");
}

std::optional<ItemIcon> ItemTypeIcons::itemTypeIcon(QStringView pathExtension) const {
    switch (kind(pathExtension)) {
    case Kind::note:
        return noteItemIcon();
    case Kind::chat:
        return chatItemIcon();
    case Kind::kanban:
        return kanbanItemIcon();
    case Kind::file:
        return fileItemIcon();
    }
    // Each Kind returns above; a new enumerator needs a case here and in itemTypeColor, since
    // reaching this point is undefined behaviour.
    Q_UNREACHABLE();
}

namespace {

// Built on first use. The catalog is declared before the icons that refer to it, so it is
// constructed first and destroyed last.
const ItemTypeIcons& applicationIcons() {
    static const ResourceImageCatalog catalog;
    static const ItemTypeIcons icons(catalog);
    return icons;
}

} // namespace

std::optional<ItemIcon> sourceItemIcon() {
    return applicationIcons().sourceItemIcon();
}
std::optional<ItemIcon> folderItemIcon() {
    return applicationIcons().folderItemIcon();
}
std::optional<ItemIcon> kanbanItemIcon() {
    return applicationIcons().kanbanItemIcon();
}
std::optional<ItemIcon> noteItemIcon() {
    return applicationIcons().noteItemIcon();
}
std::optional<ItemIcon> chatItemIcon() {
    return applicationIcons().chatItemIcon();
}
std::optional<ItemIcon> fileItemIcon() {
    return applicationIcons().fileItemIcon();
}
std::optional<ItemIcon> itemTypeIcon(QStringView pathExtension) {
    return applicationIcons().itemTypeIcon(pathExtension);
}

QColor itemTypeColor(QStringView pathExtension, Appearance appearance) {
    // The desktop's standard green, indigo and purple, lighter on dark.
    const bool dark = appearance == Appearance::dark;
    switch (kind(pathExtension)) {
    case Kind::note:
        return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
    case Kind::chat:
        return dark ? QColor(94, 92, 230) : QColor(88, 86, 214);
    case Kind::kanban:
        return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
    case Kind::file:
        return SystemColors::of(appearance).secondaryLabel;
    }
    Q_UNREACHABLE();
}

QColor itemTypeColor(QStringView pathExtension) {
    return itemTypeColor(pathExtension, isDarkThemeActive() ? Appearance::dark : Appearance::light);
}

QPixmap tintedPixmap(const QIcon& icon, QSize size, const QColor& tint, qreal devicePixelRatio) {
    // Allocated in device pixels but painted in logical ones: size 16x16 at ratio 2 gives 32x32
    // pixels, while the rectangles below stay 16x16.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined, and the tint step reads the alpha already there, so
    // everything outside the icon must start at zero.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    icon.paint(&painter, QRect(QPoint(0, 0), size));
    // SourceIn keeps the tint only where the icon left alpha: under an opaque tint a
    // half-transparent edge pixel stays half transparent, and the icon's own colours vanish.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), size), tint);
    return pixmap;
}

} // namespace quillmar::itemtype
