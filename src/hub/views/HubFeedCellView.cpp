/*
 * Builds and fills a feed card and decides what a click on it means. The constructor makes the
 * child widgets once, while configure() can run many times on one cell, since the table reuses
 * cells for other rows. configure() ends in applyTheme(), which recolours the labels and refits
 * the title line; a resize goes through layoutCard(), which ends in the same layoutTitleRow(). The
 * callbacks pass the cell itself, and the feed looks up which row it shows at that moment.
 */
#include "hub/views/HubFeedCellView.h"

#include "hub/HubService.h"
#include "hub/HubText.h"
#include "hub/views/HubIconBackgroundView.h"
#include "hub/views/HubMessageIconView.h"
#include "hub/views/HubMessageTitleField.h"
#include "storage/Settings.h"
#include "theme/DynamicThemeColor.h"
#include "theme/InterfaceFonts.h"
#include "theme/RoundedBoxView.h"

#include <QDateTime>
#include <QLabel>
#include <QMouseEvent>
#include <cmath>

namespace quillmar {

namespace {

// The card's inner layout, in points.
constexpr int padding = 16;
constexpr int iconGap = 12;
constexpr int titleHeight = 20;
constexpr int previewGap = 4;
constexpr int previewHeight = 18;

} // namespace

HubFeedCellView::HubFeedCellView(QWidget* parent)
    : ThemeTableCellView(parent)
    , surfaceView_(new RoundedBoxView({1, cornerRadius, ThemeColorKey::hubMessageBorderColor,
                                       ThemeColorKey::hubMessageBackground, 1.0},
                                      this))
    , iconBackground_(new HubIconBackgroundView(surfaceView_))
    , messageIcon_(new HubMessageIconView(iconBackground_))
    , titleLabel_(new HubMessageTitleField(surfaceView_))
    , timestampLabel_(new QLabel(surfaceView_))
    , previewLabel_(new QLabel(surfaceView_)) {
    setObjectName(QStringLiteral("HubFeedCell"));
    messageIcon_->setGeometry(HubIconBackgroundView::iconFrame());
    const Settings::InterfaceFontOption font = Settings::interfaceFontOption();
    titleLabel_->setFont(interfaceFont(font, 13, QFont::DemiBold));
    timestampLabel_->setFont(interfaceFont(font, 11, QFont::Normal));
    previewLabel_->setFont(interfaceFont(font, 12, QFont::Normal));
    // Message text comes from outside the program, so plain text format makes QLabel show tags
    // literally instead of guessing that the text is rich.
    for (QLabel* label : {static_cast<QLabel*>(titleLabel_), timestampLabel_, previewLabel_}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
    }
    timestampLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    //: Hub
    timestampLabel_->setAccessibleName(tr("Message timestamp"));
    // The URL is dropped on purpose: the feed finds the link again from the cell's row. The
    // QPointer turns a call after the cell's deletion into nothing.
    titleLabel_->onOpenLink = [self = QPointer(this)](const QUrl&) {
        if (self && self->onOpenMessageLink)
            self->onOpenMessageLink(self);
    };
    setTextField(titleLabel_);
}

// A reused cell still carries its former message, so link, icon, title, time stamp and preview are
// set again each time, and the time stamp is also shown again if the last message had none.
void HubFeedCellView::configure(const HubMessage& message, HubService* service) {
    titleLabel_->setLinkURL(hubLinkURL(message.link));
    titleLabel_->updateLinkAppearance();
    messageIcon_->configure(message.icon, service);
    //: Hub
    titleLabel_->setText(message.title.isEmpty() ? tr("Untitled message") : message.title);
    const QString timestamp = hubTimestampText(message.createdAt, QDateTime::currentDateTime());
    timestampLabel_->setText(timestamp);
    timestampLabel_->setHidden(timestamp.isEmpty());
    // The cut comes first, so the replacements scan at most previewLength characters. Line breaks
    // become spaces because the label is one line high; "\r\n" gives two spaces.
    QString preview = message.details.left(previewLength);
    preview.replace(QLatin1Char('\r'), QLatin1Char(' '));
    preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
    previewLabel_->setText(preview);
    applyTheme();
}

void HubFeedCellView::applyTheme() {
    ThemeTableCellView::applyTheme();
    setThemeColor(titleLabel_, DynamicThemeColor::themeText);
    setThemeColor(timestampLabel_, DynamicThemeColor::themeSecondaryText);
    setThemeColor(previewLabel_, DynamicThemeColor::themeSecondaryText);
    surfaceView_->update();
    // The time stamp's natural width depends on its text and font, so the title line is fitted
    // again here even when the cell's size stayed the same.
    layoutTitleRow();
}

void HubFeedCellView::resizeEvent(QResizeEvent* event) {
    ThemeTableCellView::resizeEvent(event);
    layoutCard();
}

void HubFeedCellView::layoutCard() {
    surfaceView_->setGeometry(rect());
    iconBackground_->setGeometry(padding, (height() - HubIconBackgroundView::tileSize) / 2,
                                 HubIconBackgroundView::tileSize, HubIconBackgroundView::tileSize);
    const int textLeft = padding + HubIconBackgroundView::tileSize + iconGap;
    const int textWidth = std::max(width() - textLeft - padding, 0);
    // The two text lines and their gap are centred as one block. In a card 80 high, (80 - 20 - 4 -
    // 18) / 2 = 19, so the title starts at 19 and the preview at 43. The preview must be placed
    // before layoutTitleRow(), which takes the line's right end from it.
    const int textTop = (height() - titleHeight - previewGap - previewHeight) / 2;
    titleLabel_->setGeometry(textLeft, textTop, textWidth, titleHeight);
    previewLabel_->setGeometry(textLeft, textTop + titleHeight + previewGap, textWidth,
                               previewHeight);
    layoutTitleRow();
}

// The title line runs from the title's left edge to the preview's right edge;
// the time stamp takes its natural width at the right end, the title the rest.
void HubFeedCellView::layoutTitleRow() {
    const QRect title = titleLabel_->geometry();
    const QRect preview = previewLabel_->geometry();
    const int rowWidth = std::max(preview.right() + 1 - title.left(), 0);
    const int stampWidth =
        timestampLabel_->isHidden()
            ? 0
            : std::clamp(static_cast<int>(std::ceil(timestampLabel_->sizeHint().width())), 0,
                         rowWidth);
    const QRect stamp(preview.right() + 1 - stampWidth, title.top(), stampWidth, title.height());
    if (timestampLabel_->geometry() != stamp)
        timestampLabel_->setGeometry(stamp);
    const int titleWidth = timestampLabel_->isHidden()
                               ? std::max(rowWidth - stampWidth, 0)
                               : std::max(rowWidth - stampWidth - titleSpacing, 0);
    if (title.width() != titleWidth)
        titleLabel_->resize(titleWidth, title.height());
}

bool HubFeedCellView::isTitleLinkClick(const QMouseEvent& event) const {
    if (!titleLabel_->linkURL())
        return false;
    // The event comes from the table, so its local position is not in the title's coordinates; the
    // global position can be mapped safely into them. The test is on the label's whole rectangle,
    // including blank space after a short title.
    const QPoint inTitle = titleLabel_->mapFromGlobal(event.globalPosition()).toPoint();
    return titleLabel_->rect().contains(inTitle);
}

void HubFeedCellView::handleClick(const QMouseEvent& event) {
    if (isTitleLinkClick(event)) {
        if (event.type() != QEvent::MouseButtonDblClick)
            titleLabel_->openLink();
        return;
    }
    if (onOpenMessage)
        onOpenMessage(this);
}

} // namespace quillmar
