#pragma once

#include "theme/SystemColors.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringView>
#include <optional>

// The one look of each kind of item (source, folder, note, chat, kanban board,
// any other file) wherever the interface lists items: a small monochrome icon,
// tinted by the caller, and a tint colour per file extension. The outline,
// the quick-open panel and the settings pages all draw their item icons from
// here. The short names live in their own namespace to stay unambiguous.
// Main thread only.
namespace quillmar::itemtype {

// An icon with the localized title that describes it to accessibility tools.
struct ItemIcon {
    QIcon image;
    QString accessibilityTitle;
};

// Where the images come from: symbol images by name, images shipped with the
// application by name, and the desktop's folder image. A null icon means the
// image does not exist here.
class ImageCatalog {
public:
    virtual ~ImageCatalog() = default;
    virtual QIcon symbol(const QString& name) const = 0;
    virtual QIcon bundleImage(const QString& name) const = 0;
    virtual QIcon folderImage() const = 0;
};

// The catalog of the running application: our own symbol and template images
// (":/icons/<name>.svg", shipped with this library) and the style's folder
// icon.
class ResourceImageCatalog : public ImageCatalog {
public:
    QIcon symbol(const QString& name) const override;
    QIcon bundleImage(const QString& name) const override;
    QIcon folderImage() const override;
};

// The icons of each kind, each the first image of its list of preferences that
// the catalog has; none only when it has none of them.
class ItemTypeIcons {
public:
    explicit ItemTypeIcons(const ImageCatalog& catalog);

    std::optional<ItemIcon> sourceItemIcon() const;
    std::optional<ItemIcon> folderItemIcon() const;
    std::optional<ItemIcon> kanbanItemIcon() const;
    std::optional<ItemIcon> noteItemIcon() const;
    std::optional<ItemIcon> chatItemIcon() const;
    std::optional<ItemIcon> fileItemIcon() const;
    // By extension, in any letter case: "md" note, "llm" chat, "board" and
    // "kanban" board, anything else (also none) file.
    std::optional<ItemIcon> itemTypeIcon(QStringView pathExtension) const;

private:
    // The symbol, else the desktop's folder image.
    std::optional<ItemIcon> symbolIcon(const QString& title, const QString& symbol) const;

    const ImageCatalog& catalog_;
};

// The icons from the application's own catalog.
std::optional<ItemIcon> sourceItemIcon();
std::optional<ItemIcon> folderItemIcon();
std::optional<ItemIcon> kanbanItemIcon();
std::optional<ItemIcon> noteItemIcon();
std::optional<ItemIcon> chatItemIcon();
std::optional<ItemIcon> fileItemIcon();
std::optional<ItemIcon> itemTypeIcon(QStringView pathExtension);

// The tint of an extension, in any letter case: "md" green, "llm" indigo,
// "board" and "kanban" purple, anything else the secondary label colour; in
// the desktop colours of the appearance.
QColor itemTypeColor(QStringView pathExtension, Appearance appearance);
// The same in the appearance of the current theme.
QColor itemTypeColor(QStringView pathExtension);

// The icon drawn in one colour at a size in device-independent pixels: the
// template images are monochrome, and their shape is what counts.
QPixmap tintedPixmap(const QIcon& icon, QSize size, const QColor& tint, qreal devicePixelRatio);

} // namespace quillmar::itemtype
