/*
 * Binds one row of widgets to a colour key and to the id of the theme in force at that moment. The
 * colour well, the hex popover and the reset button all end in ThemeService::setColorOverride, and
 * the row shows what configure() last read from the service. Picks from the well and saves from
 * the popover are checked against the remembered key or theme id first, because both editors are
 * separate windows that can stay open while the row or the theme changes.
 */
#include "settings/ThemeColorCellView.h"

#include "settings/ThemeColorGroups.h"
#include "settings/ThemeColorWell.h"
#include "settings/ThemeHexColorViewController.h"
#include "theme/DynamicThemeColor.h"
#include "theme/ThemeService.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// Read anew on each call, so that an id remembered earlier can be compared with the theme in force
// now.
QString effectiveThemeID() {
    return ThemeService::shared().effectiveTheme().id;
}

} // namespace

ThemeColorCellView::ThemeColorCellView(QWidget* parent)
    : QWidget(parent)
    , titleLabel_(new QLabel)
    , valueButton_(new QPushButton)
    , colorWell_(new ThemeColorWell)
    , resetButton_(new QToolButton) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 0, 2, 0);
    layout->setSpacing(10);
    QFont titleFont = titleLabel_->font();
    titleFont.setPointSizeF(13);
    titleLabel_->setFont(titleFont);
    // Ignoring the title's size hint keeps a long colour name from widening the row; the stretch
    // factor below gives the label the space that is left.
    titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setThemeColor(titleLabel_, DynamicThemeColor::themeText);
    valueButton_->setFlat(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    valueButton_->setFont(mono);
    valueButton_->setFixedWidth(72);
    setThemeColor(valueButton_, DynamicThemeColor::themeAccent);
    //: Settings > Theme
    valueButton_->setToolTip(tr("Edit hex color"));
    resetButton_->setIcon(QApplication::style()->standardIcon(QStyle::SP_BrowserReload));
    resetButton_->setAutoRaise(true);
    resetButton_->setFixedSize(24, 24);
    //: Settings > Theme
    resetButton_->setToolTip(tr("Restore the original color"));
    layout->addWidget(titleLabel_, 1);
    layout->addSpacing(2);
    layout->addWidget(valueButton_, 0, Qt::AlignVCenter);
    layout->addWidget(colorWell_, 0, Qt::AlignVCenter);
    layout->addWidget(resetButton_, 0, Qt::AlignVCenter);
    connect(valueButton_, &QPushButton::clicked, this, &ThemeColorCellView::editHexColor);
    connect(colorWell_, &ThemeColorWell::colorChanged, this, &ThemeColorCellView::changeColor);
    connect(resetButton_, &QToolButton::clicked, this, &ThemeColorCellView::resetColor);
}

// The colour panel and the popover are created without a parent widget, so they would outlive the
// row if it did not close them.
ThemeColorCellView::~ThemeColorCellView() {
    closeEditors();
}

// The editor is a child object of the popover and is looked up there, so it needs no pointer of
// its own and is null whenever no popover is open.
ThemeHexColorViewController* ThemeColorCellView::hexEditor() const {
    return hexPopover_ ? hexPopover_->findChild<ThemeHexColorViewController*>() : nullptr;
}

void ThemeColorCellView::configure(ThemeColorKey key) {
    const QString id = effectiveThemeID();
    // Compared before the new values are stored. Configuring again with the same key and theme
    // leaves an open editor alone, so a refresh after a picked colour does not close the panel.
    if (key_ != key || themeID_ != id) {
        closeEditors();
    }
    key_ = key;
    themeID_ = id;
    const ThemeService& service = ThemeService::shared();
    const QString title = displayName(key);
    titleLabel_->setText(title);
    colorWell_->setColor(service.color(key));
    colorWell_->setAccessibleName(title);
    //: Settings > Theme; %1 is a color name
    resetButton_->setAccessibleName(tr("Reset %1").arg(title));
    resetButton_->setEnabled(service.hasColorOverride(key));
    // Drops the leading number sign, so "#3366CC" is shown as "3366CC"; a colour that is not
    // opaque shows eight digits.
    const QString hex = hexString(colorWell_->color()).mid(1);
    valueButton_->setText(hex);
    //: Settings > Theme; %1 is a color name
    valueButton_->setAccessibleName(tr("Edit %1 hex color").arg(title));
    valueButton_->setAccessibleDescription(hex);
}

void ThemeColorCellView::closeEditors() {
    colorWell_->deactivate();
    if (hexPopover_) {
        hexPopover_->close();
        // Deletion is deferred because the hex editor may still be running when its own save or
        // cancel callback leads here. Clearing the pointer below makes the popover count as gone
        // at once.
        hexPopover_->deleteLater();
    }
    hexPopover_.clear();
}

void ThemeColorCellView::changeColor(const QColor& color) {
    if (!key_ || themeID_ != effectiveThemeID()) {
        // The theme changed since this row was configured.
        closeEditors();
        return;
    }
    // The key is known to be set here, since the check above returns without one.
    ThemeService::shared().setColorOverride(hexString(color), *key_);
}

void ThemeColorCellView::editHexColor() {
    if (!key_) {
        return;
    }
    // Closes an earlier popover and the colour panel, so hexPopover_ has a single window to track.
    closeEditors();
    const ThemeColorKey key = *key_;
    const QString id = effectiveThemeID();
    auto* popover = new QWidget(nullptr, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto* editor = new ThemeHexColorViewController(
        hexString(ThemeService::shared().color(key)).mid(1), popover);
    // The popover has no parent, so the callbacks hold a guarded pointer to the row instead of
    // relying on its lifetime.
    QPointer<ThemeColorCellView> cell(this);
    // Compares the key and theme from the time of opening with those at the time of saving; if the
    // row was bound to another key or the theme changed in between, nothing is written.
    editor->onSave = [cell, key, id](const QString& hex) {
        if (!cell || cell->key_ != key || effectiveThemeID() != id) {
            return;
        }
        cell->closeEditors();
        ThemeService::shared().setColorOverride(hex, key);
    };
    editor->onCancel = [cell] {
        if (cell) {
            cell->closeEditors();
        }
    };
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor->view());
    hexPopover_ = popover;
    // Places the popover's top left corner at the lower left corner of the hex button, in screen
    // coordinates.
    popover->move(valueButton_->mapToGlobal(QPoint(0, valueButton_->height())));
    popover->show();
}

void ThemeColorCellView::resetColor() {
    if (!key_) {
        return;
    }
    // An open panel or hex field still holds the colour from before the reset, so both are closed
    // first.
    closeEditors();
    ThemeService::shared().setColorOverride(QString(), *key_);
}

} // namespace quillmar
