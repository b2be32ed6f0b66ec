/*
 * Turns mouse presses, alignment commands and Replace or Delete into edits of the note's link and
 * its media file. A press starts a resize at a grip or a move elsewhere, drags change only the
 * live width or alignment, and the release writes the outcome through the host editor. A release
 * without movement instead toggles playback of video or audio. An edit may rebuild the widgets and
 * destroy this controller, so code that follows one checks a guarded pointer before touching
 * members. Only files in the media folder beside the note are offered for the Trash.
 */
#include "markdown/MDMediaSizeCache.h"
#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "textkit/QMTextView.h"
#include "widgets/InlineWidgetHost.h"
#include "widgets/MDMediaAttachmentView.h"
#include "widgets/MDMediaDialogs.h"
#include "widgets/MDMediaViewController.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QMimeData>
#include <algorithm>

namespace quillmar {

namespace {

// A press that moves less than this in both directions is a click.
constexpr double moveSlop = 3;

// For a note at /notes/a.md this is /notes/media.
QString mediaFolderPath(const QUrl& noteURL) {
    return QFileInfo(noteURL.toLocalFile()).absolutePath() + QStringLiteral("/media");
}

} // namespace

// Does nothing when the flag already has this value, so the three updates and their fades run only
// on a real change.
void MDMediaViewController::setShowsControls(bool shows) {
    MDMediaAttachmentView* mediaView = attachmentView();
    if (mediaView->showsControls() == shows)
        return;
    mediaView->setShowsControls(shows);
    mediaView->update();
    updateGripOverlay();
    updateAlignmentControlsVisibility();
    updateEditControlsVisibility();
}

// A press outside the media is ignored, and one on a drop zone opens the file chooser instead of
// starting a drag.
void MDMediaViewController::handleMouseDown(QPointF point) {
    MDMediaAttachmentView* mediaView = attachmentView();
    if (!mediaView || !mediaView->mediaFrame().contains(point))
        return;
    if (isDropZone_) {
        chooseReplacementMedia();
        return;
    }
    focusThisWidget();
    if (const auto edge = mediaView->resizeEdge(point)) {
        isResizing_ = true;
        resizeEdge_ =
            *edge == MDMediaAttachmentView::Edge::left ? ResizeEdge::left : ResizeEdge::right;
        setShowsControls(true);
        resizeStartPoint_ = point;
        // The width on screen at the press is the base of the whole drag; later widths are
        // computed from it and not from the previous step.
        resizeStartWidth_ = mediaDisplaySize().width();
        liveWidth_ = resizeStartWidth_;
        return;
    }
    // Any press off the grips begins as a move; whether it was really a click is decided on
    // release from didMoveDuringInteraction_.
    isMoving_ = true;
    const std::optional<MDMediaOptions> linkOptions = options();
    liveAlignment_ = linkOptions ? linkOptions->alignment : MDMediaAlignment::center;
    moveStartPoint_ = point;
    didMoveDuringInteraction_ = false;
    setShowsControls(true);
    mediaView->setCursor(Qt::ClosedHandCursor);
}

void MDMediaViewController::handleMouseDragged(QPointF point) {
    if (isMoving_) {
        // Once set, the flag stays set, so dragging out and back to the start still counts as a
        // move and not as a click.
        if (std::abs(point.x() - moveStartPoint_.x()) > moveSlop ||
            std::abs(point.y() - moveStartPoint_.y()) > moveSlop)
            didMoveDuringInteraction_ = true;
        const double width = view()->width() <= 1 ? 1.0 : view()->width();
        // The pointer's third of the view picks the alignment: at a width of 600, left is below
        // 200, right above 400, and the rest is centre.
        liveAlignment_ = point.x() < width / 3       ? MDMediaAlignment::left
                         : point.x() > 2 * width / 3 ? MDMediaAlignment::right
                                                     : MDMediaAlignment::center;
        layoutControls();
        return;
    }
    if (!isResizing_)
        return;
    // The smallest width follows the editor's font size, with 1 as a floor because Qt reports -1
    // for a font sized in pixels. The maximum is never below the minimum, which std::clamp
    // requires.
    const double minimum = std::max(1.0, editorFont().pointSizeF());
    const double maximum = std::max(minimum, std::max(1.0, mediaContentRect().width()));
    const double dx = point.x() - resizeStartPoint_.x();
    // Pulling the left grip outwards lowers x, so its sign is reversed: from a width of 300,
    // moving it from x 100 to 60 gives 340.
    const double width =
        resizeEdge_ == ResizeEdge::right ? resizeStartWidth_ + dx : resizeStartWidth_ - dx;
    liveWidth_ = std::clamp(width, minimum, maximum);
    if (InlineWidgetHost* editor = host())
        editor->setLiveMediaHeight(mediaDisplaySize().height(), *this);
    layoutControls();
}

// Ends the drag, writes its result to the link and only then drops the live values.
void MDMediaViewController::handleMouseUp(QPointF point) {
    if (!isResizing_ && !isMoving_)
        return;
    const std::optional<MDMediaAlignment> alignment = liveAlignment_;
    const bool wasResizing = isResizing_;
    // Must be cleared before hoverShowsControls is asked, since it answers true for as long as
    // either flag is set.
    isResizing_ = false;
    isMoving_ = false;
    setShowsControls(hoverShowsControls(point));
    // The write-backs below may rebuild the widgets and drop this one.
    const QPointer<MDMediaViewController> guard(this);
    // Held as a local copy, so the link remains available to the calls below even if they destroy
    // this widget.
    const MessageAttachmentPointer link = attachment;
    if (wasResizing) {
        const std::optional<double> width = liveWidth_;
        InlineWidgetHost* editor = host();
        // The temporary height is withdrawn before the final width is written; the guard is tested
        // in between because that call may already have rebuilt the widgets.
        if (editor)
            editor->setLiveMediaHeight(std::nullopt, *this);
        if (guard && editor && width && link)
            editor->setMediaWidth(*width, link);
    } else {
        if (didMoveDuringInteraction_ && alignment) {
            const std::optional<MDMediaOptions> linkOptions = options();
            InlineWidgetHost* editor = host();
            // Skips the write when the link already has this alignment, so dropping media where it
            // was leaves the text unchanged.
            if (editor && link && !(linkOptions && linkOptions->alignment == *alignment))
                editor->setMediaAlignment(*alignment, link);
        } else if (!didMoveDuringInteraction_ && player_ &&
                   (loadedMediaKind_ == MDMediaKind::video ||
                    loadedMediaKind_ == MDMediaKind::audio)) {
            awaitsPosterFrame_ = false;
            if (player_->playbackState() == QMediaPlayer::PlayingState) {
                player_->pause();
            } else {
                // The audio output is created at the first play and owned by the player;
                // QMediaPlayer is silent without one.
                if (!player_->audioOutput())
                    player_->setAudioOutput(new QAudioOutput(player_.get()));
                player_->play();
            }
        }
    }
    if (!guard)
        return;
    liveWidth_.reset();
    liveAlignment_.reset();
    didMoveDuringInteraction_ = false;
    layoutControls();
}

void MDMediaViewController::alignLeft() {
    applyAlignment(MDMediaAlignment::left);
}

void MDMediaViewController::alignCenter() {
    applyAlignment(MDMediaAlignment::center);
}

void MDMediaViewController::alignRight() {
    applyAlignment(MDMediaAlignment::right);
}

// Shared by the toolbar and the context menu. The live alignment is dropped first so that a
// leftover drag value cannot colour the buttons, and a link that already has the alignment is not
// rewritten.
void MDMediaViewController::applyAlignment(MDMediaAlignment alignment) {
    if (!isEditable() || isDropZone_)
        return;
    focusThisWidget();
    liveAlignment_.reset();
    updateAlignmentButtons();
    const std::optional<MDMediaOptions> linkOptions = options();
    if (linkOptions && linkOptions->alignment == alignment)
        return;
    if (InlineWidgetHost* editor = host(); editor && attachment)
        editor->setMediaAlignment(alignment, attachment);
}

// Returns the link's file only if it exists inside the media folder beside the note. Replace and
// Delete offer the Trash on this basis, so files elsewhere are left alone.
std::optional<QUrl>
MDMediaViewController::managedMediaFileURL(const MDMediaOptions& linkOptions) const {
    if (!textView || textView->mediaAttachmentNoteURL.isEmpty())
        return std::nullopt;
    const std::optional<QUrl> url = resolvedMediaURL(linkOptions.urlString);
    if (!url || !url->isLocalFile())
        return std::nullopt;
    // Cleaning resolves ".." before the prefix test: /notes/media/../b.png becomes /notes/b.png
    // and is rejected.
    const QString path = QDir::cleanPath(url->toLocalFile());
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const QString folder = QDir::cleanPath(mediaFolderPath(textView->mediaAttachmentNoteURL));
    // The added slash keeps a sibling such as /notes/media2/b.png from matching.
    if (!path.startsWith(folder + u'/'))
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

void MDMediaViewController::replaceMedia() {
    if (!isEditable() || isDropZone_ || !options())
        return;
    focusThisWidget();
    chooseReplacementMedia();
}

// Also reached by a press on a drop zone. The dialog opens in the note's folder, or gets an empty
// path when the note has no URL.
void MDMediaViewController::chooseReplacementMedia() {
    if (!isEditable())
        return;
    QStringList extensions(mdMediaSupportedFileExtensions().cbegin(),
                           mdMediaSupportedFileExtensions().cend());
    extensions.sort();
    const QString folder =
        textView->mediaAttachmentNoteURL.isEmpty()
            ? QString()
            : QFileInfo(textView->mediaAttachmentNoteURL.toLocalFile()).absolutePath();
    MDMediaDialogs::shared().chooseMediaFile(
        view(), folder, extensions,
        [guard = QPointer<MDMediaViewController>(this)](const QUrl& file) {
            // The choice may arrive after the widget was rebuilt; it is then dropped.
            if (guard)
                guard->replaceMedia(file);
        });
}

bool MDMediaViewController::replaceMedia(const QUrl& file) {
    if (!textView || !attachment)
        return false;
    const std::optional<MDMediaOptions> linkOptions = options();
    // Must be found before the rewrite, after which the link names the new file.
    const std::optional<QUrl> previous =
        linkOptions ? managedMediaFileURL(*linkOptions) : std::nullopt;
    // The copy comes first, so a failure leaves the link as it was.
    const std::expected<QString, MediaAttachmentError> copied =
        textView->copyMediaIntoNoteFolder(file);
    if (!copied) {
        MDMediaDialogs::shared().showError(copied.error().description);
        return false;
    }
    InlineWidgetHost* editor = host();
    // The widget may be rebuilt by the rewrite; keep what the trash offer needs.
    const QPointer<QMTextView> editorView = textView;
    const QPointer<MDMediaViewController> guard(this);
    // Forgets the failed target so that it no longer blocks loading.
    failedURLString_.reset();
    if (!editor || !editor->replaceMediaPath(*copied, attachment))
        return false;
    if (!previous || !editorView)
        return true;
    const std::optional<QUrl> replacement = editorView->resolveMediaURL(*copied);
    // No offer is made if old and new are the same file. The previous path was already cleaned by
    // managedMediaFileURL, so only the new one needs it here.
    if (!replacement || QDir::cleanPath(replacement->toLocalFile()) == previous->toLocalFile())
        return true;
    // From here on the result is true even if the offer is declined or the move fails, because the
    // link has been changed.
    if (MDMediaDialogs::shared().confirmTrashingReplaced(previous->fileName()) && guard)
        guard->moveMediaFileToTrash(*previous);
    return true;
}

// Removes the link and, if the user agrees, its file. The file name is offered only for managed
// media.
void MDMediaViewController::deleteMedia() {
    if (!isEditable() || isDropZone_ || !attachment)
        return;
    const std::optional<MDMediaOptions> linkOptions = options();
    if (!linkOptions)
        return;
    focusThisWidget();
    InlineWidgetHost* editor = host();
    if (!editor)
        return;
    // The link as the editor holds it now: the widget's may predate an edit.
    const auto removeLink = [editor, link = attachment] {
        return editor->replaceAttachmentText(editor->mediaAttachment(link), QString());
    };
    const std::optional<QUrl> file = managedMediaFileURL(*linkOptions);
    // With no managed file there is nothing to ask about, so the link goes without a dialog.
    if (!file) {
        removeLink();
        return;
    }
    switch (MDMediaDialogs::shared().confirmDeletion(file->fileName())) {
    case MDMediaDialogs::DeletionChoice::moveToTrash: {
        // The link goes first: a file is trashed only once nothing points at it.
        const QPointer<MDMediaViewController> guard(this);
        // If the link could not be removed, the file is kept.
        if (removeLink() && guard)
            guard->moveMediaFileToTrash(*file);
        break;
    }
    case MDMediaDialogs::DeletionChoice::removeReference:
        removeLink();
        break;
    case MDMediaDialogs::DeletionChoice::cancel:
        break;
    }
}

// Reports a failure to the user itself, so callers can ignore the result. The list update is
// posted only after the file has really moved.
bool MDMediaViewController::moveMediaFileToTrash(const QUrl& file) {
    QFile trashed(file.toLocalFile());
    if (!trashed.moveToTrash()) {
        MDMediaDialogs::shared().showError(
            //: Media attachment error; %1 is a file name, %2 the system's reason
            QCoreApplication::translate("MDMediaViewController",
                                        "Unable to move “%1” to the Trash: %2")
                .arg(file.fileName(), trashed.errorString()));
        return false;
    }
    NotificationCenter::defaultCenter().post(notifications::sourceListUpdated);
    return true;
}

// Accepts nothing in a read-only note. Remote URLs and other file types are skipped, and the
// suffix is lowercased first, so Photo.PNG matches png; any further media files are ignored.
std::optional<QUrl> MDMediaViewController::mediaFileURL(const QMimeData* data) const {
    if (!isEditable() || !data || !data->hasUrls())
        return std::nullopt;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && mdMediaSupportedFileExtensions().contains(
                                     QFileInfo(url.toLocalFile()).suffix().toLower()))
            return url;
    }
    return std::nullopt;
}

} // namespace quillmar
