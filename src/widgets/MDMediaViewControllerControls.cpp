/*
 * Builds, places, fades and hit-tests the controls that float over a media widget: the alignment
 * toolbar and the Replace and Delete buttons, plus its context menu. The set-up methods create the
 * controls hidden and fully transparent, the layout methods clamp them to the text column, and
 * fadeControls shows or hides them according to shouldShowControls. That decision rests on state
 * shared with the mouse handling: the hover flag kept in the attachment view, isResizing_,
 * isMoving_ and isDropZone_. Clicks end in the align, replace and delete methods, which do the
 * editing. Controls have to be set up before they are laid out, because the layout methods use
 * them without a null check.
 */
#include "textkit/QMTextView.h"
#include "theme/ThemeService.h"
#include "widgets/AlphaValue.h"
#include "widgets/LayerView.h"
#include "widgets/MDMediaAttachmentView.h"
#include "widgets/MDMediaControlButton.h"
#include "widgets/MDMediaGripOverlayView.h"
#include "widgets/MDMediaViewController.h"
#include "widgets/MediaWidgetController.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <algorithm>

namespace quillmar {

namespace {

// Three buttons share this width: less 3 of margin at both ends and two gaps of 3, 100 is left for
// them.
constexpr double toolbarWidth = 112;
// Matches the toolbar's content: a button of 24 plus margins of 3 above and below.
constexpr double controlHeight = 30;
// Media lower than this gets its controls centred on it instead of at its edges.
constexpr double roomyMediaHeight = 42;
// Controls stay within reach this far outside their frames.
constexpr int controlSlop = 4;
const QColor systemRed(255, 59, 48);

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The parent owns the result. It starts both hidden and at zero opacity, so the first fade in
// begins from nothing and isReachable rejects it until then.
LayerView* makeControlsView(QWidget* parent) {
    auto* controls = new LayerView(parent);
    controls->setCornerRadius(8);
    // The dark translucent material of heads-up controls.
    controls->setLayerBackgroundColor(QColor(30, 30, 30, 200));
    controls->hide();
    setAlphaValue(controls, 0);
    return controls;
}

// Whether a point, in the coordinates of the controls' parent, counts as on them. Opacity is
// tested as well as visibility, since controls stay unhidden while they fade out. With the slop,
// controls spanning x 100 to 134 answer from 96 to 138.
bool isReachable(const QWidget* controls, QPointF point) {
    return controls && !controls->isHidden() && alphaValue(controls) > 0.01 &&
           QRectF(controls->geometry())
               .adjusted(-controlSlop, -controlSlop, controlSlop, controlSlop)
               .contains(point);
}

} // namespace

void MDMediaViewController::setUpAlignmentControls() {
    alignmentControlsView_ = makeControlsView(view());
    alignmentStackView_ = new QWidget(alignmentControlsView_);
    auto* stack = new QHBoxLayout(alignmentStackView_);
    stack->setContentsMargins(3, 3, 3, 3);
    stack->setSpacing(3);
    // Creates one button, wires its click to the given method and appends it, so the order of the
    // calls below is the order on screen.
    const auto add = [&](const char* symbol, const QString& title,
                         void (MDMediaViewController::*action)()) {
        auto* button = new MDMediaControlButton(QLatin1String(symbol), title, alignmentStackView_);
        button->setFixedHeight(24);
        connect(button, &QAbstractButton::clicked, this, action);
        stack->addWidget(button);
        return button;
    };
    //: Media attachment toolbar
    alignLeftButton_ =
        add("text.alignleft", QCoreApplication::translate("MDMediaViewController", "Align Left"),
            &MDMediaViewController::alignLeft);
    //: Media attachment toolbar
    alignCenterButton_ = add("text.aligncenter",
                             QCoreApplication::translate("MDMediaViewController", "Align Middle"),
                             &MDMediaViewController::alignCenter);
    //: Media attachment toolbar
    alignRightButton_ =
        add("text.alignright", QCoreApplication::translate("MDMediaViewController", "Align Right"),
            &MDMediaViewController::alignRight);
    // Has to come after all three buttons exist: the update checks only the left one for null and
    // then colours them all.
    updateAlignmentButtons();
}

// Replace and Delete get a separate background each, unlike the alignment buttons, which share
// one. That lets the layout size and place the two independently.
void MDMediaViewController::setUpEditControls() {
    // Returns the background and hands the button back through the reference parameter, so one
    // call fills both members. The replaceMedia overload without arguments must be picked
    // explicitly below, as another one takes a file.
    const auto make = [&](const char* symbol, const QString& title,
                          void (MDMediaViewController::*action)(), MDMediaControlButton*& button) {
        LayerView* controls = makeControlsView(view());
        // The button fills its control; layoutEditControls sizes both.
        button = new MDMediaControlButton(QLatin1String(symbol), title, controls);
        connect(button, &QAbstractButton::clicked, this, action);
        return controls;
    };
    //: Media attachment toolbar
    replaceControlsView_ = make(
        "arrow.up.doc.fill", QCoreApplication::translate("MDMediaViewController", "Replace Media"),
        qOverload<>(&MDMediaViewController::replaceMedia), replaceButton_);
    //: Media attachment toolbar
    deleteControlsView_ =
        make("trash", QCoreApplication::translate("MDMediaViewController", "Delete"),
             &MDMediaViewController::deleteMedia, deleteButton_);
    updateControlTints();
}

// Gives null until setUpAlignmentControls has run; callers here use the result unchecked and so
// depend on that set-up.
MDMediaControlButton* MDMediaViewController::alignmentButton(MDMediaAlignment alignment) const {
    switch (alignment) {
    case MDMediaAlignment::left:
        return alignLeftButton_;
    case MDMediaAlignment::center:
        return alignCenterButton_;
    case MDMediaAlignment::right:
        return alignRightButton_;
    }
    return nullptr;
}

// Marks the button of the current alignment with the accent colour and resets the other two, so a
// single button stays highlighted. Colours are read from the theme on every call, which lets a
// theme change take effect by calling this again.
void MDMediaViewController::updateAlignmentButtons() {
    if (!alignLeftButton_)
        return;
    const ThemeService& theme = ThemeService::shared();
    const QColor accent = theme.color(ThemeColorKey::accentColor);
    const QColor text = theme.color(ThemeColorKey::textColor);
    const MDMediaAlignment current = currentAlignment();
    for (const MDMediaAlignment alignment :
         {MDMediaAlignment::left, MDMediaAlignment::center, MDMediaAlignment::right}) {
        MDMediaControlButton* button = alignmentButton(alignment);
        if (alignment == current)
            button->setColors(accent, withAlpha(accent, 0.18));
        else
            button->setColors(text, Qt::transparent);
    }
}

// Checks only the Replace button, so both buttons must have been created before the first call.
// Delete keeps its fixed red whatever the theme.
void MDMediaViewController::updateControlTints() {
    if (!replaceButton_)
        return;
    replaceButton_->setColors(ThemeService::shared().color(ThemeColorKey::textColor),
                              Qt::transparent);
    deleteButton_->setColors(systemRed, withAlpha(systemRed, 0.12));
}

// Centres the toolbar on the media, then clamps it to 4 inside the text column. In a column from 0
// to 600 with media centred at 50, the wanted x of -6 becomes 4; media centred at 580 gives 484
// instead of 524.
void MDMediaViewController::layoutAlignmentControls(const QRectF& mediaFrame,
                                                    const QRectF& contentRect) {
    // Below 120 the toolbar of 112 with 4 on either side no longer fits. Empty geometry removes it
    // from view while leaving visibility and opacity to fadeControls.
    if (!isEditable() || isDropZone_ || mediaFrame.isEmpty() || contentRect.width() < 120) {
        alignmentControlsView_->setGeometry(QRect());
        return;
    }
    const double low = contentRect.left() + 4;
    const double high = std::max(low, contentRect.right() - toolbarWidth - 4);
    const double x = std::min(high, std::max(low, mediaFrame.center().x() - toolbarWidth / 2));
    // Tall media carries the toolbar 6 below its top edge; low media has it centred, 15 being half
    // the control height. Media of height 20 at the top of the view would give y = -5, which the
    // next step raises to 2.
    double y = mediaFrame.height() >= roomyMediaHeight ? mediaFrame.top() + 6
                                                       : mediaFrame.center().y() - 15;
    y = std::max(y, 2.0);
    alignmentControlsView_->setGeometry(QRectF(x, y, toolbarWidth, controlHeight).toRect());
    alignmentStackView_->setGeometry(alignmentControlsView_->rect());
    alignmentStackView_->layout()->activate();
}

// Places Replace and Delete side by side, centred near the bottom of the media and clamped to the
// column and to the view's height.
void MDMediaViewController::layoutEditControls(const QRectF& mediaFrame,
                                               const QRectF& contentRect) {
    // The two buttons shrink together in a narrow column: 8 goes to the outer margins and 6 to the
    // gap. A column of 60 gives 23 each, one of 82 or more gives the full 34, and at 14 or less
    // nothing is left and both are collapsed.
    const double side = std::min(34.0, std::max(0.0, (contentRect.width() - 8 - 6) / 2));
    if (!isEditable() || isDropZone_ || mediaFrame.isEmpty() || side <= 0) {
        replaceControlsView_->setGeometry(QRect());
        deleteControlsView_->setGeometry(QRect());
        return;
    }
    const double pair = 2 * side + 6;
    const double low = contentRect.left() + 4;
    const double high = std::max(low, contentRect.right() - pair - 4);
    const double x = std::min(high, std::max(low, mediaFrame.center().x() - pair / 2));
    const double wanted = mediaFrame.height() >= roomyMediaHeight
                              ? mediaFrame.bottom() - controlHeight - 6
                              : mediaFrame.center().y() - 15;
    // The lower bound is kept from falling below the upper one, so in a view less than 34 high the
    // buttons sit at y = 2.
    const double top = 2;
    const double bottom = std::max(top, view()->height() - controlHeight - 2);
    const double y = std::min(bottom, std::max(top, wanted));
    replaceControlsView_->setGeometry(QRectF(x, y, side, controlHeight).toRect());
    deleteControlsView_->setGeometry(QRectF(x + side + 6, y, side, controlHeight).toRect());
    replaceButton_->setGeometry(replaceControlsView_->rect());
    deleteButton_->setGeometry(deleteControlsView_->rect());
}

// The one test that fadeControls and the visibility updates share. A running drag counts like
// hovering, so the controls stay up when the pointer leaves the media during it.
bool MDMediaViewController::shouldShowControls() const {
    const MDMediaAttachmentView* mediaView = attachmentView();
    return mediaView && isEditable() && !isDropZone_ && !mediaView->mediaFrame().isEmpty() &&
           (mediaView->showsControls() || isResizing_ || isMoving_);
}

// Controls are unhidden before a fade in, as a hidden widget would not show its changing opacity;
// on a fade out they are hidden only once it has ended.
void MDMediaViewController::fadeControls(QWidget* controls, bool show) {
    if (show)
        controls->show();
    // The fade can finish after the controller or the controls are gone, hence the two guarded
    // pointers.
    QPointer<MDMediaViewController> guard(this);
    QPointer<QWidget> faded(controls);
    setAlphaValue(controls, show ? 1 : 0, FadeSeconds, [guard, faded] {
        // The state is asked again at the end of the fade: if the pointer returned within the 0.14
        // seconds, the controls must not be hidden by the earlier fade out.
        if (guard && faded && !guard->shouldShowControls()) {
            faded->hide();
            guard->updateMask();
        }
    });
    updateMask();
}

// Layout runs before the fade, so controls that are about to appear already have their place.
void MDMediaViewController::updateAlignmentControlsVisibility() {
    updateAlignmentButtons();
    layoutControls();
    fadeControls(alignmentControlsView_, shouldShowControls());
}

void MDMediaViewController::updateEditControlsVisibility() {
    updateControlTints();
    layoutControls();
    const bool show = shouldShowControls();
    fadeControls(replaceControlsView_, show);
    fadeControls(deleteControlsView_, show);
}

// Unlike the toolbar and the buttons, the outline does not depend on isEditable, so it appears in
// a read-only note too.
void MDMediaViewController::updateGripOverlay() {
    MDMediaAttachmentView* mediaView = attachmentView();
    if (!mediaView || !gripOverlayView_)
        return;
    gripOverlayView_->setGeometry(mediaView->rect());
    const QRectF frame = mediaView->mediaFrame();
    gripOverlayView_->setMediaFrame(frame);
    gripOverlayView_->setVisible(!isDropZone_ &&
                                 (mediaView->showsControls() || isResizing_ || isMoving_) &&
                                 !frame.isEmpty());
}

// Besides the media itself, the controls count as hover area, because they can reach past the
// edges of small media and would otherwise vanish as the pointer moved onto them. The toolbar is
// tested here because controlsContain covers only Replace and Delete.
bool MDMediaViewController::hoverShowsControls(QPointF point) const {
    const MDMediaAttachmentView* mediaView = attachmentView();
    if (!mediaView || mediaView->mediaFrame().isEmpty())
        return false;
    if (isResizing_ || isMoving_ || mediaView->mediaFrame().contains(point))
        return true;
    if (isEditable() && isReachable(alignmentControlsView_, point))
        return true;
    return controlsContain(point);
}

bool MDMediaViewController::controlsContain(const QPointF& point) const {
    return isEditable() &&
           (isReachable(replaceControlsView_, point) || isReachable(deleteControlsView_, point));
}

// Returns the button under the point, or its background when the point is only in the slop around
// it. The gap of 6 is narrower than the two slops of 4 together, so they overlap by 2, and there
// Replace wins because it is tested first.
QWidget* MDMediaViewController::hitEditControls(QPointF point) const {
    if (!isEditable())
        return nullptr;
    for (QWidget* controls : {static_cast<QWidget*>(replaceControlsView_),
                              static_cast<QWidget*>(deleteControlsView_)}) {
        if (!isReachable(controls, point))
            continue;
        QWidget* button = controls == replaceControlsView_ ? static_cast<QWidget*>(replaceButton_)
                                                           : deleteButton_;
        // Points arrive in the attachment view's coordinates; mapFrom needs that view to be an
        // ancestor of the button.
        return button->rect().contains(button->mapFrom(attachmentView(), point.toPoint()))
                   ? button
                   : controls;
    }
    return nullptr;
}

// Points between the buttons or in the slop yield the toolbar itself, so they are still reported
// as a hit on the controls.
QWidget* MDMediaViewController::hitAlignmentControls(QPointF point) const {
    if (!isEditable() || !isReachable(alignmentControlsView_, point))
        return nullptr;
    for (const MDMediaAlignment alignment :
         {MDMediaAlignment::left, MDMediaAlignment::center, MDMediaAlignment::right}) {
        QWidget* button = alignmentButton(alignment);
        if (button->rect().contains(button->mapFrom(attachmentView(), point.toPoint())))
            return button;
    }
    return alignmentControlsView_;
}

// Focus is refused in a read-only note and for a drop zone, so a request for it there clears the
// mark. When nothing changes, only the button colours are refreshed, which avoids starting the
// fades again.
void MDMediaViewController::setMediaFocused(bool focused) {
    const bool mark = focused && isEditable() && !isDropZone_;
    if (mark == isMediaFocused_) {
        updateAlignmentButtons();
        return;
    }
    isMediaFocused_ = mark;
    updateAlignmentControlsVisibility();
    updateEditControlsVisibility();
    updateGripOverlay();
    view()->update();
}

// Clears the mark on all widgets of the text view, this one included, before setting it here, so
// no two of them stay focused together.
void MDMediaViewController::focusThisWidget() {
    if (!textView) {
        setMediaFocused(true);
        return;
    }
    for (MediaWidgetController* widget : textView->mediaViews)
        widget->setMediaFocused(false);
    setMediaFocused(true);
}

// The check marks come from the link's stored alignment, not from a drag in progress; without
// readable options no item is checked.
QMenu* MDMediaViewController::mediaMenu() {
    auto* menu = new QMenu(view());
    const std::optional<MDMediaOptions> linkOptions = options();
    const auto addAlignmentItem = [&](const QString& title, MDMediaAlignment alignment,
                                      void (MDMediaViewController::*action)()) {
        QAction* item = menu->addAction(title, this, action);
        item->setCheckable(true);
        item->setChecked(linkOptions && linkOptions->alignment == alignment);
    };
    //: Media attachment menu
    addAlignmentItem(QCoreApplication::translate("MDMediaViewController", "Align Left"),
                     MDMediaAlignment::left, &MDMediaViewController::alignLeft);
    //: Media attachment menu
    addAlignmentItem(QCoreApplication::translate("MDMediaViewController", "Align Center"),
                     MDMediaAlignment::center, &MDMediaViewController::alignCenter);
    //: Media attachment menu
    addAlignmentItem(QCoreApplication::translate("MDMediaViewController", "Align Right"),
                     MDMediaAlignment::right, &MDMediaViewController::alignRight);
    menu->addSeparator();
    //: Media attachment menu
    QAction* copy =
        menu->addAction(QCoreApplication::translate("MDMediaViewController", "Copy File"), this,
                        &MDMediaViewController::copyFile);
    copy->setEnabled(copyableFileURL().has_value());
    return menu;
}

// Yields a URL only for an existing local file; remote media, missing files and folders give none,
// which also disables the menu item.
std::optional<QUrl> MDMediaViewController::copyableFileURL() const {
    const std::optional<MDMediaOptions> linkOptions = options();
    if (!linkOptions)
        return std::nullopt;
    const std::optional<QUrl> url = resolvedMediaURL(linkOptions->urlString);
    if (!url || !url->isLocalFile())
        return std::nullopt;
    const QFileInfo file(url->toLocalFile());
    if (!file.exists() || file.isDir())
        return std::nullopt;
    return QUrl::fromLocalFile(file.absoluteFilePath());
}

// Looks the file up again, as it may have gone since the menu was built. The clipboard receives
// the file's URL, not its contents, and takes ownership of the data object.
void MDMediaViewController::copyFile() {
    const std::optional<QUrl> url = copyableFileURL();
    if (!url)
        return;
    auto* data = new QMimeData;
    data->setUrls({*url});
    QApplication::clipboard()->setMimeData(data);
}

} // namespace quillmar
