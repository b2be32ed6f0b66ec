/*
 * Edits a hex colour as text and hands the normalized form to onSave. The field and the Save
 * button exist from construction on, so they can be reached before loadView() places them in a
 * view. Save button, Return, Cancel button and Escape all end in saveColor() or cancelColor(),
 * which leave closing the popover to the callbacks.
 */
#include "settings/ThemeHexColorViewController.h"

#include "theme/DynamicThemeColor.h"
#include "theme/ThemeService.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar {

ThemeHexColorViewController::ThemeHexColorViewController(const QString& hex, QObject* parent)
    : ViewController(parent)
    , hexField_(new QLineEdit(hex))
    //: Settings > Theme
    , saveButton_(new QPushButton(tr("Save")))
    , hex_(hex) {}

ThemeHexColorViewController::~ThemeHexColorViewController() {
    // Until the view is loaded the field and the button have no parent.
    if (!isViewLoaded()) {
        delete hexField_;
        delete saveButton_;
    }
}

QWidget* ThemeHexColorViewController::loadView() {
    auto* view = new QWidget;
    view->resize(200, 96);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(13);
    hexField_->setFont(mono);
    setThemeColor(hexField_, DynamicThemeColor::themeText);
    hexField_->setPlaceholderText(QStringLiteral("RRGGBB"));
    //: Settings > Theme
    hexField_->setAccessibleName(tr("Hex color"));
    // The filter sees Escape before the field or the surrounding popup can handle it.
    hexField_->installEventFilter(this);
    //: Settings > Theme
    auto* cancelButton = new QPushButton(tr("Cancel"));
    connect(cancelButton, &QPushButton::clicked, this, &ThemeHexColorViewController::cancelColor);
    connect(saveButton_, &QPushButton::clicked, this, &ThemeHexColorViewController::saveColor);
    connect(hexField_, &QLineEdit::returnPressed, this, &ThemeHexColorViewController::saveColor);
    connect(hexField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        saveButton_->setEnabled(ThemeService::normalizedHexColor(text).has_value());
    });
    // textChanged reports only later edits, so the state for the initial text is set by hand.
    saveButton_->setEnabled(ThemeService::normalizedHexColor(hex_).has_value());

    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    // Adding the field and the buttons to the layouts gives them the view as parent, which then
    // deletes them; the destructor relies on this.
    layout->addWidget(hexField_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton_);
    layout->addLayout(buttons);
    return view;
}

void ThemeHexColorViewController::viewDidAppear() {
    // With the whole text selected, typing or pasting replaces the old value at once.
    hexField_->setFocus();
    hexField_->selectAll();
}

void ThemeHexColorViewController::saveColor() {
    // Checked again here because Return in the field arrives even while the Save button is
    // disabled. The normalized text is a local value, so it stays valid while onSave closes the
    // popover.
    const auto normalized = ThemeService::normalizedHexColor(hexField_->text());
    if (normalized && onSave) {
        onSave(*normalized);
    }
}

void ThemeHexColorViewController::cancelColor() {
    if (onCancel) {
        onCancel();
    }
}

// Returning true consumes Escape, so cancelling goes through onCancel alone; other events continue
// to the base class.
bool ThemeHexColorViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == hexField_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelColor();
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

} // namespace quillmar
