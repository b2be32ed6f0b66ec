#include "settings/SettingsListCellView.h"

#include "storage/NormalizedEmoji.h"
#include "storage/SectionModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace quillmar {

QIcon tintedSettingsIcon(const char* themeName, QStyle::StandardPixmap fallback,
                         const QColor& tint) {
    QIcon base = QIcon::fromTheme(QString::fromLatin1(themeName));
    if (base.isNull()) {
        base = QApplication::style()->standardIcon(fallback);
    }
    QPixmap pixmap = base.pixmap(QSize(20, 20));
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), tint);
    painter.end();
    return QIcon(pixmap);
}

QIcon emojiIconImage(const QString& emoji) {
    constexpr QSize size(22, 17);
    QPixmap pixmap(size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = painter.font();
    // The largest size at which the emoji still fits the image.
    for (double points = 15; points >= 6; points -= 1) {
        font.setPointSizeF(points);
        if (QFontMetricsF(font).boundingRect(emoji).height() <= size.height() + 2) {
            break;
        }
    }
    painter.setFont(font);
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, emoji);
    painter.end();
    return QIcon(pixmap);
}

QIcon folderItemIcon() {
    return tintedSettingsIcon("folder", QStyle::SP_DirIcon, QColor(255, 149, 0));
}

QIcon sourceItemIcon() {
    return tintedSettingsIcon("drive-harddisk", QStyle::SP_DriveHDIcon, QColor(0, 122, 255));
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
    setTextField(label);
}

void SettingsListCellView::setIcon(const QIcon& icon) {
    imageView_->setPixmap(icon.pixmap(QSize(20, 20)));
}

void SettingsListCellView::setName(const QString& name) {
    textField()->setText(name);
    textField()->setToolTip(name);
    textField()->setAccessibleName(name);
}

void SourceCellView::configure(std::shared_ptr<SectionModel> section) {
    section_ = std::move(section);
    setName(section_->name());
    if (const auto emoji = normalizedEmoji(section_->emoji())) {
        setIcon(emojiIconImage(*emoji));
    } else {
        setIcon(section_->editable() ? folderItemIcon() : sourceItemIcon());
    }
}

} // namespace quillmar
