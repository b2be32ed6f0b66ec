#pragma once

#include "markdown/MDMediaKind.h"
#include "markdown/MDMediaOptions.h"
#include "markdown/MessageAttachment.h"
#include "widgets/LayerView.h"
#include "widgets/MDMediaImage.h"
#include "widgets/MediaWidgetController.h"

#include <QRectF>
#include <QUrl>
#include <memory>
#include <optional>

class QLabel;
class QMediaPlayer;
class QMenu;
class QMimeData;
class QVideoSink;

namespace quillmar {

class InlineWidgetHost;
class MDMediaAttachmentView;
class MDMediaControlButton;
class MDMediaDownload;
class MDMediaGripOverlayView;
class MDMediaImageView;

// The live widget of a markdown image link in a note: an image, the first
// page of a PDF, or a video or audio player, placed left, centred or right on
// the line of its link. Hovering shows an outline with resize grips and, in an
// editable note, an alignment toolbar and Replace and Delete buttons. Grip
// drags set the width, body drags set the alignment by thirds of the line;
// both are written into the link's alternative text through the host editor
// (the InlineWidgetHost found on textView).
// A link whose file is missing becomes a drop zone that takes a replacement.
// Loading runs off the main thread and is dropped when the link changed
// meanwhile; a target that failed is not tried again until its key changes.
// Main thread only.
class MDMediaViewController : public MediaWidgetController {
    Q_OBJECT
public:
    enum class ResizeEdge { left, right };

    // Natural sizes assumed until the real one is known.
    static constexpr QSizeF DefaultPdfSize{612, 792};
    static constexpr QSizeF DefaultVideoSize{1600, 900};
    static constexpr QSizeF DefaultAudioSize{300, 72};
    // How long the hover controls fade in or out.
    static constexpr double FadeSeconds = 0.14;

    // What loading an image or a PDF in the background brought back.
    struct LoadResult {
        MDMediaImage decoded;
        bool remote = false;
        bool tooLarge = false; // the download stopped at its size limit
        QString refusal;       // why a local file was not read, if it was not
    };

    explicit MDMediaViewController(QObject* parent = nullptr);
    ~MDMediaViewController() override;

    // --- Display ---
    // Lays out the media, the status and the controls inside the view.
    void layoutControls() override;
    void setMediaToolTip(const QString& text) override;
    QRectF mediaFrame() const override;
    // The size the media is shown at.
    QSizeF mediaDisplaySize() const;
    // The part of the view inside the editor's text column.
    QRectF mediaContentRect() const;
    void showStatus(const QString& text, const std::optional<QString>& failedCacheKey,
                    bool isError);
    // The file is missing or unreadable: a dashed frame that takes a
    // replacement. The label reads "drop media here" unless a text is given.
    void showDropZone(const QString& failedCacheKey, const QString& label = {});
    void showImage(const MDMediaImage& image, const QString& urlString, const QString& cacheKey,
                   bool recordSize);
    void showPDF(const MDMediaImage& page, const QString& urlString, const QString& cacheKey,
                 bool recordSize);

    // --- Loading ---
    // Loads the attachment's media unless it is already shown, loading or failed.
    void reloadMedia() override;
    void clearFailedURLString() override { failedURLString_.reset(); }
    std::optional<QUrl> resolvedMediaURL(const QString& link) const;
    // The cache key of a link: the editor's key, or the link itself.
    QString cacheKey(const QString& urlString) const;
    std::optional<MDMediaOptions> options() const;

    // --- Hover, focus and menu ---
    void setMediaFocused(bool focused) override;
    bool hoverShowsControls(QPointF point) const;
    bool shouldShowControls() const;
    void updateAlignmentControlsVisibility() override;
    void updateEditControlsVisibility() override;
    void updateAlignmentButtons() override;
    void updateControlTints();
    void updateGripOverlay() override;
    // The control under a point of the view, or none.
    QWidget* hitEditControls(QPointF point) const;
    QWidget* hitAlignmentControls(QPointF point) const;
    bool controlsContain(const QPointF& point) const override;
    // The context menu; the caller owns it.
    QMenu* mediaMenu();
    std::optional<QUrl> copyableFileURL() const;
    void copyFile();

    // --- Resizing, moving and alignment ---
    void handleMouseDown(QPointF point);
    void handleMouseDragged(QPointF point);
    void handleMouseUp(QPointF point);
    void alignLeft();
    void alignCenter();
    void alignRight();
    void applyAlignment(MDMediaAlignment alignment);

    // --- Replace, delete and drop ---
    void replaceMedia();
    void deleteMedia();
    void chooseReplacementMedia();
    // Copies the file into the note's media folder and points the link at it;
    // false (and the link unchanged) when the copy or the rewrite failed.
    bool replaceMedia(const QUrl& file);
    std::optional<QUrl> managedMediaFileURL(const MDMediaOptions& options) const;
    bool moveMediaFileToTrash(const QUrl& file);
    // The first accepted media file among dragged or pasted URLs.
    std::optional<QUrl> mediaFileURL(const QMimeData* data) const;

    // --- State ---
    MDMediaAttachmentView* attachmentView() const;
    MDMediaImageView* imageView() const { return imageView_; }
    MDMediaImageView* pdfView() const { return pdfView_; }
    MDMediaImageView* playerView() const { return playerView_; }
    QWidget* placeholderIconView() const { return placeholderIconView_; }
    QLabel* statusLabel() const { return statusLabel_; }
    MDMediaGripOverlayView* gripOverlayView() const { return gripOverlayView_; }
    LayerView* alignmentControlsView() const override { return alignmentControlsView_; }
    LayerView* replaceControlsView() const override { return replaceControlsView_; }
    LayerView* deleteControlsView() const override { return deleteControlsView_; }
    MDMediaControlButton* alignmentButton(MDMediaAlignment alignment) const;
    MDMediaControlButton* replaceButton() const { return replaceButton_; }
    MDMediaControlButton* deleteButton() const { return deleteButton_; }
    QMediaPlayer* player() const { return player_.get(); }
    const std::optional<QString>& loadedURLString() const { return loadedURLString_; }
    const std::optional<QString>& loadingURLString() const { return loadingURLString_; }
    const std::optional<QString>& failedURLString() const { return failedURLString_; }
    bool isDownloading() const;
    MDMediaKind loadedMediaKind() const { return loadedMediaKind_; }
    bool isDropZone() const { return isDropZone_; }
    bool isMediaFocused() const override { return isMediaFocused_; }
    bool isResizing() const { return isResizing_; }
    bool isMoving() const { return isMoving_; }
    std::optional<double> liveWidth() const { return liveWidth_; }
    std::optional<MDMediaAlignment> liveAlignment() const { return liveAlignment_; }

    // Decoded images shared by all media widgets (count and size limited).
    static class MDMediaImageCache& imageCache();

    void setUpAppearance() override;
    void applyTheme() override;

protected:
    QWidget* loadView() override;
    void viewDidLayout() override;

private:
    enum class DisplayState { status, dropZone, image, pdf, video, audio };

    InlineWidgetHost* host() const;
    QFont editorFont() const;
    bool isEditable() const;
    MDMediaAlignment currentAlignment() const;
    void showState(DisplayState state, const QString& label = {});
    void clearPlayer();
    void loseFocus();
    void requestRelayout(const QString& key);
    void forgetSize(const QString& key);
    bool belongsToLink(const QString& urlString, const QString& key) const;
    void setShowsControls(bool shows);
    void focusThisWidget();
    void fadeControls(QWidget* controls, bool show);
    void updateMask();

    void setUpAlignmentControls();
    void setUpEditControls();
    void layoutAlignmentControls(const QRectF& mediaFrame, const QRectF& contentRect);
    void layoutEditControls(const QRectF& mediaFrame, const QRectF& contentRect);

    void loadImage(const QUrl& url, const QString& urlString, const QString& key);
    void loadPDF(const QUrl& url, const QString& urlString, const QString& key);
    void loadDecoded(const QUrl& url, MDMediaKind kind, const QString& urlString,
                     const QString& key);
    void loadPlayerMedia(const QUrl& url, MDMediaKind kind, const QString& urlString,
                         const QString& key, bool sizeChanged);
    void finishLoad(const LoadResult& result, MDMediaKind kind, const QString& urlString,
                    const QString& key, const QString& fileName);
    void recordVideoSize(QSize size, const QString& key);

    MDMediaImageView* imageView_ = nullptr;
    MDMediaImageView* pdfView_ = nullptr;
    MDMediaImageView* playerView_ = nullptr;
    QWidget* placeholderIconView_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    MDMediaGripOverlayView* gripOverlayView_ = nullptr;
    LayerView* alignmentControlsView_ = nullptr;
    QWidget* alignmentStackView_ = nullptr;
    LayerView* replaceControlsView_ = nullptr;
    LayerView* deleteControlsView_ = nullptr;
    MDMediaControlButton* replaceButton_ = nullptr;
    MDMediaControlButton* deleteButton_ = nullptr;
    MDMediaControlButton* alignLeftButton_ = nullptr;
    MDMediaControlButton* alignCenterButton_ = nullptr;
    MDMediaControlButton* alignRightButton_ = nullptr;

    std::unique_ptr<MDMediaDownload> loadingTask_;
    std::optional<QString> loadedURLString_;
    std::optional<QString> loadingURLString_;
    std::optional<QString> failedURLString_;
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QVideoSink> videoSink_;
    bool awaitsPosterFrame_ = false;
    std::optional<double> liveWidth_;
    std::optional<MDMediaAlignment> liveAlignment_;
    QPointF resizeStartPoint_;
    QPointF moveStartPoint_;
    bool didMoveDuringInteraction_ = false;
    double resizeStartWidth_ = 0;
    ResizeEdge resizeEdge_ = ResizeEdge::right;
    MDMediaKind loadedMediaKind_ = MDMediaKind::unknown;
    bool isDropZone_ = false;
    bool isMediaFocused_ = false;
    bool isResizing_ = false;
    bool isMoving_ = false;
};

} // namespace quillmar
