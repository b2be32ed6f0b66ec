/*
 * Turns the icon choice in an OutlineRowContent into pixels. An emoji goes straight to
 * emojiIconImage(); the other kinds are looked up as a template icon, painted on a transparent
 * canvas and, if the content has a tint, recoloured as a whole.
 */
#include "sidebar/outline/OutlineIcons.h"

#include "theme/EmojiIconImage.h"
#include "theme/ItemTypeIcons.h"

#include <QCoreApplication>
#include <QPainter>

namespace quillmar {

namespace {

constexpr QSizeF iconSize{18, 14};

// The pinned section's own symbol; the source icon where it is missing.
std::optional<itemtype::ItemIcon> pinIcon() {
    const itemtype::ResourceImageCatalog catalog;
    if (QIcon image = catalog.symbol(QStringLiteral("pin.fill")); !image.isNull()) {
        //: Sidebar section
        return itemtype::ItemIcon{image, QCoreApplication::translate("OutlineIcons", "Pinned")};
    }
    return itemtype::sourceItemIcon();
}

std::optional<itemtype::ItemIcon> templateIcon(OutlineRowContent::Icon icon) {
    switch (icon) {
    case OutlineRowContent::Icon::source:
        return itemtype::sourceItemIcon();
    case OutlineRowContent::Icon::folder:
        return itemtype::folderItemIcon();
    case OutlineRowContent::Icon::pin:
        return pinIcon();
    case OutlineRowContent::Icon::board:
        return itemtype::kanbanItemIcon();
    case OutlineRowContent::Icon::note:
        return itemtype::noteItemIcon();
    case OutlineRowContent::Icon::chat:
        return itemtype::chatItemIcon();
    // outlineIconImage() handles emoji before it asks for a template, so from there only file
    // reaches this case.
    case OutlineRowContent::Icon::file:
    case OutlineRowContent::Icon::emoji:
        break;
    }
    return itemtype::fileItemIcon();
}

} // namespace

QImage outlineIconImage(const OutlineRowContent& content, qreal devicePixelRatio) {
    if (content.icon == OutlineRowContent::Icon::emoji) {
        return emojiIconImage(content.emoji, devicePixelRatio);
    }
    // The canvas is sized in device pixels, 36 × 28 at a ratio of 2. Once it knows its ratio, the
    // painter works in points and bounds stays 18 × 14.
    QImage image((iconSize * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    const auto icon = templateIcon(content.icon);
    if (!icon) {
        return image;
    }
    QPainter painter(&image);
    const QRect bounds(QPoint(0, 0), iconSize.toSize());
    icon->image.paint(&painter, bounds);
    if (content.tint) {
        // SourceIn keeps the alpha already painted and replaces its colour, so the icon must be
        // painted first and the background stays transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(bounds, *content.tint);
    }
    return image;
}

} // namespace quillmar
