/*
 * Paints a card-like tile and lays a plain text label over it, to stand in for a card that is
 * being dragged. New values pass through configure(), which refreshes the label and repaints; a
 * theme change takes the same two steps, because the label's colour and the tile's tint are set
 * separately.
 */
#include "kanban/views/KanbanDropPlacementView.h"

#include "kanban/views/KanbanTileAppearance.h"
#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "storage/Settings.h"
#include "theme/DynamicThemeColor.h"
#include "theme/InterfaceFonts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <algorithm>

namespace quillmar {

KanbanDropPlacementView::KanbanDropPlacementView(QWidget* parent)
    : QWidget(parent)
    , textLabel_(new QLabel(this)) {
    // The preview must not catch the pointer; mouse events go to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    textLabel_->setWordWrap(true);
    textLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Card text is shown as written: without this, QLabel could take a body such as "<b>x</b>" for
    // rich text.
    textLabel_->setTextFormat(Qt::PlainText);
    textLabel_->setFont(interfaceFont(Settings::interfaceFontOption(), 13, QFont::Normal));
    textLabel_->hide();
    NotificationCenter::defaultCenter().addObserver(this, notifications::systemThemeUpdated,
                                                    [this](const Notification&) {
                                                        updateLabel();
                                                        update();
                                                    });
}

KanbanDropPlacementView::~KanbanDropPlacementView() {
    // The observer's handler holds a bare pointer to this view, so it must not outlive it.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void KanbanDropPlacementView::configure(std::optional<KanbanCardSystemColor> colorName,
                                        std::optional<QString> displayText) {
    if (colorName == colorName_ && displayText == displayText_) {
        return;
    }
    colorName_ = colorName;
    displayText_ = std::move(displayText);
    updateLabel();
    update();
}

void KanbanDropPlacementView::updateLabel() {
    if (!displayText_) {
        textLabel_->clear();
        textLabel_->hide();
        return;
    }
    textLabel_->show();
    // A text of blanks or line breaks counts as empty. The word is looked up in the card editor's
    // translation context, so both share one translation.
    if (displayText_->trimmed().isEmpty()) {
        //: Kanban card placeholder
        textLabel_->setText(QCoreApplication::translate("KanbanCardTextView", "Empty"));
        setThemeColor(textLabel_, DynamicThemeColor::themeSecondaryText);
    } else {
        textLabel_->setText(*displayText_);
        setThemeColor(textLabel_, DynamicThemeColor::themeText);
    }
}

void KanbanDropPlacementView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    kanbantile::paint(painter, rect(), kanbantile::cardColors(colorName_));
}

void KanbanDropPlacementView::resizeEvent(QResizeEvent*) {
    const int inset = static_cast<int>(kanbantile::textInset);
    // In a tile narrower than two insets the size stops at 0 instead of going negative.
    textLabel_->setGeometry(inset, inset, std::max(width() - 2 * inset, 0),
                            std::max(height() - 2 * inset, 0));
}

} // namespace quillmar
