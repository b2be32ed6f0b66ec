/*
 * Builds a message popover's content: icon, title and category in a header, with the details
 * below, all inside one scroll area. loadView() creates the widgets and ends in reloadContent(),
 * which fills them from message_. update() exchanges the message and fills the same widgets again.
 * The details' height depends on the available width, so document resizes and reloads both go
 * through updateTextHeight().
 */
#include "hub/views/HubMessagePopoverViewController.h"

#include "hub/HubService.h"
#include "hub/HubText.h"
#include "hub/views/HubIconBackgroundView.h"
#include "hub/views/HubMessageIconView.h"
#include "hub/views/HubMessageTitleField.h"
#include "storage/Settings.h"
#include "theme/DynamicThemeColor.h"
#include "theme/InterfaceFonts.h"
#include "theme/NoBaseFillScrollView.h"
#include "theme/UrlOpener.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

namespace quillmar {

namespace {

constexpr int inset = 16;

// The document view: lays the details out again at every width change.
class HubMessageDocumentView : public QWidget {
public:
    std::function<void()> updateTextHeight;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Empty until loadView() assigns it; a resize before that does only the base class's work.
        if (updateTextHeight)
            updateTextHeight();
    }
};

} // namespace

HubMessagePopoverViewController::HubMessagePopoverViewController(const HubMessage& message,
                                                                 HubService* service)
    : message_(message)
    , service_(service) {
    // The fully encoded form keeps escapes such as %20 in the string that is passed on.
    openMessageURL = [](const QUrl& url) { openURLString(url.toString(QUrl::FullyEncoded)); };
}

HubMessagePopoverViewController::~HubMessagePopoverViewController() = default;

QWidget* HubMessagePopoverViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("hubMessagePopover"));
    root->setFixedSize(contentSize);

    titleLabel_ = new HubMessageTitleField;
    titleLabel_->setWordWrap(true);
    titleLabel_->setFont(interfaceFont(Settings::interfaceFontOption(), 15, QFont::DemiBold));
    // Reads openMessageURL at the click, so a handler assigned after the view was built is still
    // the one used.
    titleLabel_->onOpenLink = [self = QPointer(this)](const QUrl& url) {
        if (self && self->openMessageURL)
            self->openMessageURL(url);
    };
    categoryLabel_ = new QLabel;
    categoryLabel_->setWordWrap(true);
    // Markup characters in a category are shown as typed.
    categoryLabel_->setTextFormat(Qt::PlainText);
    categoryLabel_->setFont(interfaceFont(Settings::interfaceFontOption(), 11, QFont::Normal));
    categoryLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* document = new HubMessageDocumentView;
    scrollView_ = new NoBaseFillScrollView(root);
    scrollView_->setFrameShape(QFrame::NoFrame);
    // The document follows the viewport's width, so a scroll bar that takes up room resizes it and
    // the details are measured again.
    scrollView_->setWidgetResizable(true);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The root has a fixed size, so this geometry is set once and needs no layout.
    scrollView_->setGeometry(root->rect().adjusted(inset, inset, -inset, -inset));

    auto* textStack = new QVBoxLayout;
    textStack->setSpacing(5);
    textStack->setContentsMargins(0, 0, 0, 0);
    textStack->addWidget(titleLabel_);
    textStack->addWidget(categoryLabel_);

    iconBackground_ = new HubIconBackgroundView;
    iconBackground_->setFixedSize(HubIconBackgroundView::tileSize, HubIconBackgroundView::tileSize);
    messageIcon_ = new HubMessageIconView(iconBackground_);
    // The icon is a child of the tile and placed by hand: (48 - 36) / 2 puts it 6 in from each
    // edge.
    messageIcon_->setGeometry(HubIconBackgroundView::iconFrame());
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(iconBackground_, 0, Qt::AlignVCenter);
    header->addLayout(textStack, 1);

    detailsView_ = new QTextEdit;
    detailsView_->setReadOnly(true);
    detailsView_->setAcceptRichText(false);
    detailsView_->setFrameShape(QFrame::NoFrame);
    detailsView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detailsView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detailsView_->setLineWrapMode(QTextEdit::WidgetWidth);
    detailsView_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    detailsView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without a margin, the text can use the full width and the measured height is that of the
    // text alone.
    detailsView_->document()->setDocumentMargin(0);
    detailsView_->viewport()->setAutoFillBackground(false);
    detailsView_->setFont(interfaceFont(Settings::interfaceFontOption(), 13, QFont::Normal));
    // A minimal height to start with; updateTextHeight() replaces it once the document has a
    // width.
    detailsView_->setFixedHeight(1);
    //: Hub
    detailsView_->setAccessibleName(tr("Message details"));

    auto* column = new QVBoxLayout(document);
    column->setContentsMargins(0, 0, 0, 1);
    column->setSpacing(14);
    column->addLayout(header);
    column->addWidget(detailsView_);
    // Takes up spare height, so a short message stays at the top.
    column->addStretch(1);
    // Set before setWidget(), so a resize caused by that call already measures the details.
    document->updateTextHeight = [this] { updateTextHeight(); };
    scrollView_->setWidget(document);

    reloadContent();
    return root;
}

// The details take the height of their text at the document's width, so the
// scroll view scrolls the whole message and the text view never scrolls.
void HubMessagePopoverViewController::updateTextHeight() {
    if (!detailsView_)
        return;
    // The column has no side margins, so the document's width is also the width of the details.
    const int width = detailsView_->parentWidget() ? detailsView_->parentWidget()->width() : 0;
    // Without a width there is nothing to wrap to; the resize that brings one calls this again.
    if (width <= 0)
        return;
    detailsView_->document()->setTextWidth(width);
    // Rounded up so the last line is not cut: a text 51.2 high gets 52.
    const int height =
        std::max(1, static_cast<int>(std::ceil(detailsView_->document()->size().height())));
    // The layout may have given the right height while the fixed height is still that of an
    // earlier text, so both are compared. Skipping an unchanged value avoids another layout pass
    // from within a resize.
    if (detailsView_->height() != height || detailsView_->minimumHeight() != height)
        detailsView_->setFixedHeight(height);
}

void HubMessagePopoverViewController::reloadContent() {
    ++reloadCount_;
    //: Hub
    titleLabel_->setText(message_.title.isEmpty() ? tr("Untitled message") : message_.title);
    // Must precede the choice of interaction flags below, which reads the link back from the
    // label.
    titleLabel_->setLinkURL(hubLinkURL(message_.link));
    titleLabel_->updateLinkAppearance();
    // A press on a link must never start a text selection.
    titleLabel_->setTextInteractionFlags(titleLabel_->linkURL() ? Qt::NoTextInteraction
                                                                : Qt::TextSelectableByMouse);
    categoryLabel_->setText(message_.category);
    // A hidden label also gives up its spacing in the header, so the title is centred against the
    // icon alone.
    categoryLabel_->setHidden(message_.category.isEmpty());
    // Plain text again, so markup in the details is shown and not interpreted.
    detailsView_->setPlainText(message_.details);
    messageIcon_->configure(message_.icon, service_);
    // New text can need another height at an unchanged width, when no resize would trigger the
    // measurement.
    updateTextHeight();
    applyTheme();
}

void HubMessagePopoverViewController::update(const HubMessage& message, HubService* service) {
    // A null service_ never counts as unchanged, so once the service is gone the next call reloads
    // even for an equal message.
    if (message_ == message && service_ && service_ == service)
        return;
    message_ = message;
    service_ = service;
    // Before the view exists, storing the message is enough: loadView() fills the widgets from it.
    if (isViewLoaded())
        reloadContent();
}

void HubMessagePopoverViewController::applyTheme() {
    ViewController::applyTheme();
    if (!isViewLoaded())
        return;
    // The popover's own background shows through.
    view()->setAutoFillBackground(false);
    setThemeColor(titleLabel_, DynamicThemeColor::themeText);
    setThemeColor(detailsView_, DynamicThemeColor::themeText);
    setThemeColor(categoryLabel_, DynamicThemeColor::themeSecondaryText);
    // Starting from the current palette leaves the roles other than Text and Base as they are.
    QPalette palette = detailsView_->palette();
    palette.setColor(QPalette::Text, resolvedColor(DynamicThemeColor::themeText));
    palette.setColor(QPalette::Base, Qt::transparent);
    detailsView_->setPalette(palette);
    iconBackground_->applyTheme();
}

} // namespace quillmar
