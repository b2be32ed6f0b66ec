/*
 * Shows the media of one link in the text view, as a picture, a PDF page, a player, a status text
 * or a drop zone. showState is the hub: it clears what the new state does not use, sets visibility
 * and records the media kind. Callers then run layoutControls, which derives the frame from the
 * link's options, live resize values and the text view's insets. Results are accepted only while
 * the link still names their target. When a recorded size changes, the hosting editor can be asked
 * to lay out the line again. setUpAppearance must create the child views first.
 */
#include "widgets/MDMediaViewController.h"

#include "markdown/MDMediaSizeCache.h"
#include "platform/text/TextContainer.h"
#include "storage/Settings.h"
#include "textkit/QMTextView.h"
#include "theme/InterfaceFonts.h"
#include "theme/TemplateImageView.h"
#include "theme/ThemeService.h"
#include "widgets/InlineWidgetHost.h"
#include "widgets/LayerView.h"
#include "widgets/MDMediaAttachmentView.h"
#include "widgets/MDMediaDownload.h"
#include "widgets/MDMediaGripOverlayView.h"
#include "widgets/MDMediaImageCache.h"
#include "widgets/MDMediaImageView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMediaPlayer>
#include <QVideoSink>
#include <algorithm>

namespace quillmar {

MDMediaViewController::MDMediaViewController(QObject* parent)
    : MediaWidgetController(parent) {}

MDMediaViewController::~MDMediaViewController() {
    if (loadingTask_)
        loadingTask_->cancel();
    if (player_)
        player_->pause();
    // The player lets go of its sink before the sink goes.
    player_.reset();
    videoSink_.reset();
}

MDMediaImageCache& MDMediaViewController::imageCache() {
    return MDMediaImageCache::shared();
}

// The view gets a plain pointer back to this controller, through which it can reach it.
QWidget* MDMediaViewController::loadView() {
    auto* view = new MDMediaAttachmentView;
    view->controller = this;
    return view;
}

// Answers null until the view is loaded, so callers check the result or isViewLoaded first. The
// cast is needed because view() is not const.
MDMediaAttachmentView* MDMediaViewController::attachmentView() const {
    return isViewLoaded() ? qobject_cast<MDMediaAttachmentView*>(
                                const_cast<MDMediaViewController*>(this)->view())
                          : nullptr;
}

void MDMediaViewController::setUpAppearance() {
    QWidget* root = view();
    // The picture, PDF and player views share one frame and the same class; showState makes at
    // most one of them visible.
    imageView_ = new MDMediaImageView(root);

    pdfView_ = new MDMediaImageView(root);
    pdfView_->hide();

    playerView_ = new MDMediaImageView(root);
    playerView_->hide();

    auto* icon = new TemplateImageView(root);
    // Like the picture views, the icon and the label let the mouse through to the root view.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setImage(TemplateImage::named(QStringLiteral("plus"), QSizeF(28, 28)));
    //: Media attachment status
    icon->setAccessibleName(QCoreApplication::translate("MDMediaViewController", "Add image"));
    icon->hide();
    placeholderIconView_ = icon;

    statusLabel_ = new QLabel(root);
    statusLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    statusLabel_->setAlignment(Qt::AlignCenter);
    // Plain text keeps a label that contains markup characters from being rendered as rich text.
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setFont(interfaceFont(Settings::interfaceFontOption(), 12, QFont::Normal));
    //: Media attachment status
    statusLabel_->setText(QCoreApplication::translate("MDMediaViewController", "Loading media"));

    gripOverlayView_ = new MDMediaGripOverlayView(root);
    gripOverlayView_->hide();

    setUpAlignmentControls();
    setUpEditControls();
    MediaWidgetController::setUpAppearance();
}

void MDMediaViewController::applyTheme() {
    MediaWidgetController::applyTheme();
    // Without the label the child views do not exist yet, so there is nothing to tint.
    if (!isViewLoaded() || !statusLabel_)
        return;
    const ThemeService& theme = ThemeService::shared();
    // The line's text shows through beside the media.
    view()->setAutoFillBackground(false);
    const QColor secondary = theme.color(ThemeColorKey::secondaryTextColor);
    QPalette palette = statusLabel_->palette();
    palette.setColor(QPalette::WindowText, secondary);
    statusLabel_->setPalette(palette);
    if (auto* icon = qobject_cast<TemplateImageView*>(placeholderIconView_))
        icon->setContentTintColor(secondary);
    gripOverlayView_->setAccentColor(theme.color(ThemeColorKey::accentColor));
    view()->update();
    updateAlignmentButtons();
    updateControlTints();
}

void MDMediaViewController::viewDidLayout() {
    layoutControls();
}

InlineWidgetHost* MDMediaViewController::host() const {
    // Gives null both without a text view and when the text view is not a widget host;
    // requestRelayout relies on this.
    return dynamic_cast<InlineWidgetHost*>(textView.data());
}

bool MDMediaViewController::isEditable() const {
    return textView && textView->isEditable();
}

QFont MDMediaViewController::editorFont() const {
    if (textView)
        return textView->baseFont;
    return interfaceFont(Settings::interfaceFontOption(), Settings::noteBaseFontSize(),
                         QFont::Normal);
}

std::optional<MDMediaOptions> MDMediaViewController::options() const {
    return attachment ? MDMediaOptions::fromToken(attachment->token()) : std::nullopt;
}

// An alignment set live wins over the one in the link; without link options the media is centred.
MDMediaAlignment MDMediaViewController::currentAlignment() const {
    if (liveAlignment_)
        return *liveAlignment_;
    const std::optional<MDMediaOptions> linkOptions = options();
    return linkOptions ? linkOptions->alignment : MDMediaAlignment::center;
}

QRectF MDMediaViewController::mediaContentRect() const {
    const QRectF bounds = isViewLoaded() ? QRectF(attachmentView()->rect()) : QRectF();
    if (!textView)
        return bounds;
    // The text container's padding and the inset both apply on each side, so the media lines up
    // with the text. With a view 600 wide, padding 5 and inset 10, the content starts at 15 and is
    // 570 wide; a very narrow view gives a width of 0, not a negative one.
    const double padding =
        textView->textContainer() ? textView->textContainer()->lineFragmentPadding() : 0;
    const double inset = textView->textContainerInset().width();
    return QRectF(padding + inset, 0, std::max(0.0, bounds.width() - 2 * inset - 2 * padding),
                  bounds.height());
}

QSizeF MDMediaViewController::mediaDisplaySize() const {
    const double pointSize = editorFont().pointSizeF();
    // At least 1, so that a view without width still gives a usable upper bound.
    const double maximum = std::max(1.0, mediaContentRect().width());
    const std::optional<MDMediaOptions> linkOptions = options();
    if (liveWidth_ && linkOptions) {
        // The live width is kept between the font's point size and the content width, and the
        // content width wins if the two conflict. With a maximum of 570, a live width of 800
        // becomes 570.
        const double width = std::min(maximum, std::max(*liveWidth_, pointSize));
        const std::optional<QSizeF> natural =
            MDMediaSizeCache::cachedSize(cacheKey(linkOptions->urlString));
        // The height follows the cached natural proportions: 400 by 300 gives 0.75, so a width of
        // 570 becomes 427.5 high. Until a usable size is known, 0.6 stands in and gives 342.
        const double ratio = natural && natural->width() > 0 && natural->height() > 0
                                 ? natural->height() / natural->width()
                                 : 0.6;
        return QSizeF(width, std::max(pointSize, width * ratio));
    }
    if (linkOptions)
        return linkOptions->displaySize(pointSize, maximum, false,
                                        cacheKey(linkOptions->urlString));
    // Without link options the media takes a square as large as the font's point size.
    return QSizeF(pointSize, pointSize);
}

void MDMediaViewController::setMediaToolTip(const QString& text) {
    view()->setToolTip(text);
}

QRectF MDMediaViewController::mediaFrame() const {
    const MDMediaAttachmentView* mediaView = attachmentView();
    return mediaView ? mediaView->mediaFrame() : QRectF();
}

// Places everything from one frame, so it must run after a change of state, size or alignment. It
// does nothing until the view and the label exist.
void MDMediaViewController::layoutControls() {
    MDMediaAttachmentView* mediaView = attachmentView();
    if (!mediaView || !statusLabel_)
        return;
    const QSizeF size = mediaDisplaySize();
    const QRectF content = mediaContentRect();
    // The slack is the free width beside the media. With 570 of content and 300 of media it is
    // 270, which moves centred media by 135 and right-aligned media by 270. Negative slack is
    // ignored, so oversized media starts at the left edge.
    const double slack = content.width() - size.width();
    double x = content.left();
    switch (currentAlignment()) {
    case MDMediaAlignment::left:
        break;
    case MDMediaAlignment::center:
        x += std::max(0.0, slack / 2);
        break;
    case MDMediaAlignment::right:
        x += std::max(0.0, slack);
        break;
    }
    const double y = std::max(0.0, (mediaView->height() - size.height()) / 2);
    const QRectF frame(x, y, size.width(), size.height());
    const QRect pixels = frame.toRect();
    imageView_->setGeometry(pixels);
    pdfView_->setGeometry(pixels);
    playerView_->setGeometry(pixels);

    if (isDropZone_) {
        const double side =
            std::min(28.0, std::max(18.0, textView ? textView->baseFont.pointSizeF() : 18.0));
        const QPointF middle = frame.center();
        // Icon, gap and caption are centred as one group: the 24 is the gap of 6 plus the caption
        // height of 18. An icon of side 18 makes a group 42 high that starts 21 above the middle.
        const QRectF icon(middle.x() - side / 2, middle.y() - (side + 24) / 2, side, side);
        placeholderIconView_->setGeometry(icon.toRect());
        statusLabel_->setGeometry(
            QRectF(frame.left() + 8, icon.top() + side + 6, std::max(0.0, frame.width() - 16), 18)
                .toRect());
    } else {
        // The inset is 8 but at most a quarter of the frame, so at least half of each dimension is
        // left for the text. A frame 20 wide is inset by 5 on each side and leaves 10.
        const double dx = std::min(frame.width() * 0.25, 8.0);
        const double dy = std::min(frame.height() * 0.25, 8.0);
        statusLabel_->setGeometry(frame.adjusted(dx, dy, -dx, -dy).toRect());
    }
    // The frame can move under a resting mouse, so the cursor is worked out again from the current
    // position.
    if (mediaView->setMediaFrame(frame))
        mediaView->updateCursor(mediaView->mapFromGlobal(QCursor::pos()));
    mediaView->update();
    layoutAlignmentControls(frame, content);
    layoutEditControls(frame, content);
    updateAlignmentButtons();
    updateControlTints();
    updateGripOverlay();
    // Comes last because the mask is built from the frame and from the controls' geometry and
    // visibility.
    updateMask();
}

// Reads the frame stored in the attachment view, so setMediaFrame must run before it. With an
// empty frame the earlier mask stays in place, but the whole view passes the mouse on.
void MDMediaViewController::updateMask() {
    MDMediaAttachmentView* mediaView = attachmentView();
    const QRectF frame = mediaView->mediaFrame();
    // Only the media and the visible controls take the mouse; the rest of the
    // line belongs to the editor below.
    mediaView->setAttribute(Qt::WA_TransparentForMouseEvents, frame.isEmpty());
    if (frame.isEmpty())
        return;
    // Rounds outward, so media edges at fractional positions stay inside the mask.
    QRegion region(frame.toAlignedRect());
    for (QWidget* controls : {static_cast<QWidget*>(alignmentControlsView_),
                              static_cast<QWidget*>(replaceControlsView_),
                              static_cast<QWidget*>(deleteControlsView_)}) {
        // Hidden controls add nothing to the mask; visible ones get a margin of 4 on every side.
        if (!controls->isHidden())
            region += controls->geometry().adjusted(-4, -4, 4, 4);
    }
    mediaView->setMask(region);
}

void MDMediaViewController::clearPlayer() {
    // The player goes before its sink, in the same order as in the destructor.
    if (player_) {
        player_->pause();
        player_.reset();
    }
    videoSink_.reset();
    playerView_->clear();
}

// Content of the states being left is cleared before visibility changes. Video and audio both keep
// the player, so switching between them does not stop it. The caller supplies the new picture and
// must run layoutControls afterwards.
void MDMediaViewController::showState(DisplayState state, const QString& label) {
    if (state != DisplayState::image)
        imageView_->clear();
    if (state != DisplayState::pdf)
        pdfView_->clear();
    if (state != DisplayState::video && state != DisplayState::audio)
        clearPlayer();
    imageView_->setVisible(state == DisplayState::image);
    pdfView_->setVisible(state == DisplayState::pdf);
    playerView_->setVisible(state == DisplayState::video || state == DisplayState::audio);
    placeholderIconView_->setVisible(state == DisplayState::dropZone);
    const bool labelShown = state == DisplayState::status || state == DisplayState::dropZone ||
                            state == DisplayState::audio;
    statusLabel_->setVisible(labelShown);
    // States without a label leave the old text in the hidden label.
    if (labelShown)
        statusLabel_->setText(label);
    switch (state) {
    case DisplayState::image:
        loadedMediaKind_ = MDMediaKind::image;
        break;
    case DisplayState::pdf:
        loadedMediaKind_ = MDMediaKind::pdf;
        break;
    case DisplayState::video:
        loadedMediaKind_ = MDMediaKind::video;
        break;
    case DisplayState::audio:
        loadedMediaKind_ = MDMediaKind::audio;
        break;
    // A status or a drop zone has no loaded media, so the kind falls back to unknown.
    default:
        loadedMediaKind_ = MDMediaKind::unknown;
        break;
    }
    // layoutControls reads this flag to choose between the icon layout and the plain label layout.
    isDropZone_ = state == DisplayState::dropZone;
    // The controls sit above everything the states show.
    gripOverlayView_->raise();
    alignmentControlsView_->raise();
    replaceControlsView_->raise();
    deleteControlsView_->raise();
}

// Controls and grips are refreshed only when focus is really lost; otherwise just the alignment
// buttons are updated.
void MDMediaViewController::loseFocus() {
    if (isMediaFocused_) {
        isMediaFocused_ = false;
        updateAlignmentControlsVisibility();
        updateEditControlsVisibility();
        updateGripOverlay();
        view()->update();
    } else {
        updateAlignmentButtons();
    }
}

void MDMediaViewController::requestRelayout(const QString& key) {
    if (InlineWidgetHost* editor = host())
        editor->relayoutResizedMedia(key);
}

void MDMediaViewController::forgetSize(const QString& key) {
    // The editor is asked for a new layout only when marking the size reports true, which avoids
    // needless relayouts.
    if (MDMediaSizeCache::markUnavailable(key))
        requestRelayout(key);
}

// Without a failed key, the earlier failure record and the size cache stay as they are. Only an
// error takes the focus away.
void MDMediaViewController::showStatus(const QString& text,
                                       const std::optional<QString>& failedCacheKey, bool isError) {
    // Asks for the view up front, because showState uses the child views without checking them.
    view();
    if (failedCacheKey)
        failedURLString_ = failedCacheKey;
    isDropZone_ = false;
    if (isError)
        loseFocus();
    showState(DisplayState::status, text);
    layoutControls();
    if (failedCacheKey)
        forgetSize(*failedCacheKey);
}

void MDMediaViewController::showDropZone(const QString& failedCacheKey, const QString& label) {
    view();
    // A pending load is cancelled first, and then both the loading and the loaded key are dropped,
    // so that neither stands for the target that failed.
    if (loadingTask_) {
        loadingTask_->cancel();
        loadingTask_.reset();
    }
    loadingURLString_.reset();
    loadedURLString_.reset();
    failedURLString_ = failedCacheKey;
    loseFocus();
    showState(DisplayState::dropZone,
              label.isEmpty()
                  //: Media attachment status
                  ? QCoreApplication::translate("MDMediaViewController", "drop media here")
                  : label);
    layoutControls();
    view()->update();
    forgetSize(failedCacheKey);
}

// Guards against results that arrive after the link was edited. The key is derived again from the
// present link, so a result is refused if either the URL or its key differs.
bool MDMediaViewController::belongsToLink(const QString& urlString, const QString& key) const {
    const std::optional<MDMediaOptions> linkOptions = options();
    return linkOptions && linkOptions->urlString == urlString &&
           cacheKey(linkOptions->urlString) == key;
}

void MDMediaViewController::showImage(const MDMediaImage& image, const QString& urlString,
                                      const QString& key, bool recordSize) {
    if (!belongsToLink(urlString, key))
        return;
    loadedURLString_ = key;
    showState(DisplayState::image);
    imageView_->setMediaImage(image);
    // The size is recorded even when recordSize is false; that flag only decides whether the
    // editor is asked for a relayout. Recording comes before layoutControls because
    // mediaDisplaySize works with the size cached under this key.
    const bool changed = MDMediaSizeCache::record(image.pointSize, key);
    layoutControls();
    view()->update();
    if (recordSize && changed)
        requestRelayout(key);
}

void MDMediaViewController::showPDF(const MDMediaImage& page, const QString& urlString,
                                    const QString& key, bool recordSize) {
    if (!belongsToLink(urlString, key))
        return;
    loadedURLString_ = key;
    showState(DisplayState::pdf);
    pdfView_->setMediaImage(page);
    // A page without a size is shown but not recorded, and then no relayout is requested either.
    const bool changed = !page.pointSize.isEmpty() && MDMediaSizeCache::record(page.pointSize, key);
    layoutControls();
    view()->update();
    if (recordSize && changed)
        requestRelayout(key);
}

} // namespace quillmar
