/*
 * Provides the icon-and-name rows of settings lists and the tinted icons shown in them. The base
 * cell lays out an image label and a text label, and the source cell fills both from a section
 * through setIcon() and setName(). Tinted icons are painted in a fixed colour when they are made,
 * so a different colour needs a new icon.
 */
#include "settings/SettingsListCellView.h"

#include "storage/NormalizedEmoji.h"
#include "storage/SectionModel.h"
#include "theme/EmojiIconImage.h"
#include "theme/ItemTypeIcons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace quillmar {

namespace {

constexpr QSize listIconSize(20, 20);
// Drawn at twice the size so the icon stays sharp on high-density screens.
constexpr qreal listIconPixelRatio = 2;

} // namespace

QIcon tintedSettingsIcon(const char* themeName, QStyle::StandardPixmap fallback,
                         const QColor& tint) {
    QIcon base = QIcon::fromTheme(QString::fromLatin1(themeName));
    // A desktop theme may lack the named icon; the style's standard one then stands in and gets
    // the same tint.
    if (base.isNull()) {
        base = QApplication::style()->standardIcon(fallback);
    }
    return QIcon(itemtype::tintedPixmap(base, listIconSize, tint, listIconPixelRatio));
}

SettingsListCellView::SettingsListCellView(QWidget* parent)
    : ThemeTableCellView(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 8, 0);
    layout->setSpacing(10);
    imageView_ = new QLabel;
    imageView_->setFixedSize(20, 20);
    imageView_->setAlignment(Qt::AlignCenter);
    auto* label = new QLabel;
    QFont font = label->font();
    font.setPointSizeF(13);
    label->setFont(font);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(imageView_);
    layout->addWidget(label, 1);
    // Registers the label as the cell's text field, which is how setName() reaches it later.
    setTextField(label);
}

void SettingsListCellView::setIcon(const QIcon& icon) {
    imageView_->setPixmap(icon.pixmap(QSize(20, 20)));
}

void SettingsListCellView::setName(const QString& name) {
    textField()->setText(name);
    // The label may be narrower than the name, so the tooltip offers the full text.
    textField()->setToolTip(name);
    textField()->setAccessibleName(name);
}

namespace {

// A shared item-type icon in one colour, empty when it has no image.
QIcon tintedItemIcon(const std::optional<itemtype::ItemIcon>& icon, const QColor& tint) {
    // With no image the result is a null icon, and setting it clears whatever the cell showed
    // before.
    return icon ? QIcon(itemtype::tintedPixmap(icon->image, listIconSize, tint, listIconPixelRatio))
                : QIcon();
}

} // namespace

// The section must not be null. A usable emoji wins over the kind icon, for user folders and
// default sources alike.
void SourceCellView::configure(std::shared_ptr<SectionModel> section) {
    section_ = std::move(section);
    setName(section_->name());
    if (const auto emoji = normalizedEmoji(section_->emoji())) {
        setIcon(QIcon(QPixmap::fromImage(emojiIconImage(*emoji, listIconPixelRatio))));
    } else if (section_->editable()) {
        // A user folder in the system orange.
        setIcon(tintedItemIcon(itemtype::folderItemIcon(), QColor(255, 149, 0)));
    } else {
        // A default source in the system blue.
        setIcon(tintedItemIcon(itemtype::sourceItemIcon(), QColor(0, 122, 255)));
    }
}

} // namespace quillmar
