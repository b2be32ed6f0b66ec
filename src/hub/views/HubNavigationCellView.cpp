/*
 * Lays out one navigation row by hand, without a layout object, and paints its dot. configure()
 * stores the row's state, then calls layoutTitle() and applyTheme(), which depend on it; each
 * resize runs layoutTitle() again.
 */
#include "hub/views/HubNavigationCellView.h"

#include "storage/Settings.h"
#include "theme/DynamicThemeColor.h"
#include "theme/InterfaceFonts.h"

#include <QLabel>
#include <QPainter>

namespace quillmar {

namespace {

// The desktop's green, as the system green of the original.
const QColor systemGreen(52, 199, 89);

} // namespace

HubNavigationIndicatorView::HubNavigationIndicatorView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(size, size);
}

void HubNavigationIndicatorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(systemGreen);
    painter.drawEllipse(QRectF(rect()));
}

HubNavigationCellView::HubNavigationCellView(QWidget* parent)
    : ThemeTableCellView(parent)
    , titleLabel_(new QLabel(this))
    , indicatorView_(new HubNavigationIndicatorView(this)) {
    titleLabel_->setTextFormat(Qt::PlainText);
    indicatorView_->hide();
    setTextField(titleLabel_);
}

QColor HubNavigationCellView::themedTextColor() const {
    return resolvedColor(isFeed_ ? DynamicThemeColor::themeSecondaryText
                                 : DynamicThemeColor::themeText);
}

// isFeed_, the font and titleTrailing_ must be set before the two calls at the end: layoutTitle()
// measures with the font and the inset, and themedTextColor() chooses by isFeed_.
void HubNavigationCellView::configure(const QString& title, bool isFeed, bool hasNewMessages) {
    isFeed_ = isFeed;
    title_ = title;
    titleLabel_->setFont(interfaceFont(Settings::interfaceFontOption(), 13,
                                       isFeed ? QFont::DemiBold : QFont::Normal));
    indicatorView_->setVisible(hasNewMessages);
    titleTrailing_ = hasNewMessages ? trailingInsetWithDot : trailingInset;
    if (hasNewMessages) {
        //: Hub
        titleLabel_->setAccessibleDescription(tr("New messages available"));
        //: Hub
        setToolTip(tr("%1: new messages").arg(title));
    } else {
        titleLabel_->setAccessibleDescription({});
        setToolTip(title);
    }
    // The label's own text may be shortened, so assistive technology gets the whole title here.
    titleLabel_->setAccessibleName(title);
    layoutTitle();
    applyTheme();
}

void HubNavigationCellView::resizeEvent(QResizeEvent* event) {
    ThemeTableCellView::resizeEvent(event);
    layoutTitle();
}

// In a cell 200 wide with a dot, the title gets 200 - 3 - 21 = 176 and ends at 179; the dot starts
// at 200 - 8 - 7 = 185, which leaves a gap of 6. Without a dot the title gets 189.
void HubNavigationCellView::layoutTitle() {
    const int lineHeight = titleLabel_->fontMetrics().height();
    const int width = std::max(this->width() - titleLeading - titleTrailing_, 0);
    titleLabel_->setGeometry(titleLeading, titleTop, width, lineHeight);
    // Shortened from title_, not from the label's text, so a widened cell regains the full title.
    titleLabel_->setText(titleLabel_->fontMetrics().elidedText(title_, Qt::ElideRight, width));
    indicatorView_->move(this->width() - trailingInset - HubNavigationIndicatorView::size,
                         titleTop + (lineHeight - HubNavigationIndicatorView::size) / 2);
}

} // namespace quillmar
