#pragma once

#include "markdown/MessageAttachment.h"
#include "textkit/QMTextView.h"
#include "theme/TemplateImage.h"

#include <QAbstractButton>
#include <QPointer>
#include <optional>

namespace quillmar {

// The button that folds and unfolds a heading's body in the note editor, in
// one of two styles: a chevron beside the heading (shown while hovered or
// while folded) or an ellipsis pill after a folded heading (shown only while
// folded). The chevrons are drawn here at the heading font's cap height. A
// click asks the host (a HeaderFoldHost) to toggle the fold.
//
// After making a button or reusing it for another heading the host sets
// attachment and textView, then calls updateImage() and updateVisibility(false).
class MDHeaderToggleView : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { disclosure, ellipsis };
    // How long hover fades take.
    static constexpr double FadeSeconds = 0.12;

    explicit MDHeaderToggleView(Style style, QWidget* parent = nullptr);
    ~MDHeaderToggleView() override;

    Style style() const { return style_; }
    // The chevron pointing right (folded) and down (unfolded).
    const std::optional<TemplateImage>& collapsedImage() const { return collapsedImage_; }
    const std::optional<TemplateImage>& expandedImage() const { return expandedImage_; }
    // The image shown now.
    const TemplateImage& image() const { return image_; }
    QColor contentTintColor() const { return tint_; }
    bool isMouseInside() const { return isMouseInside_; }

    // The host (weak) and the heading's attachment.
    QPointer<QMTextView> textView;
    MessageAttachmentPointer attachment;

    // Folded: the attachment has a header block that is collapsed.
    bool isHeadingCollapsed() const;

    // Chooses the image; remakes the chevrons only when the heading font
    // changed or none exist yet. Needs an attachment.
    void updateImage();
    // Shows, hides, enables and fades the button for the fold and hover state.
    void updateVisibility(bool animated);
    // The pill's border and background; nothing for the chevron style.
    void updateEllipsisColors();
    // Asks the host to toggle the fold; nothing without attachment or host.
    void toggleHeader();
    // Re-colours from the theme.
    void applyTheme();

    // The shared ellipsis image (made once per process).
    static const TemplateImage& ellipsisImage();
    // A chevron as a template image of side s and line width w.
    static TemplateImage chevronImage(qreal side, qreal lineWidth, bool pointsRight);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void commonInit();
    void showImage(TemplateImage image);
    QFont headingFont() const;

    std::optional<TemplateImage> collapsedImage_;
    std::optional<TemplateImage> expandedImage_;
    bool isMouseInside_ = false;
    Style style_;
    TemplateImage image_;
    QColor tint_;
    QColor borderColor_;
    QColor backgroundColor_;
    qreal borderWidth_ = 0;
    std::optional<QFont> imageFont_;
};

} // namespace quillmar
