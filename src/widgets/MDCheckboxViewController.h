#pragma once

#include "markdown/MessageAttachment.h"
#include "theme/TemplateImageView.h"
#include "theme/ViewController.h"

#include <QPointer>

namespace quillmar {

class LayerView;

// The box of a checklist item: a framed square that shows a tick while the
// item is checked. It never edits the text: its view lets the mouse through
// to the host text view, which toggles the item (the view is found there by
// its frame).
class MDCheckboxViewController : public ViewController {
    Q_OBJECT
public:
    explicit MDCheckboxViewController(QObject* parent = nullptr);

    const MessageAttachmentPointer& attachment() const { return attachment_; }
    TemplateImageView* checkboxImageView() const { return checkboxImageView_.data(); }
    void setCheckboxImageView(TemplateImageView* imageView);

    // Stores the attachment; on the first one, or when the checked state
    // differs from the previous one, shows the tick for a checked item and no
    // image for an unchecked one. The token must carry its mark.
    void updateAttachment(MessageAttachmentPointer attachment);
    // An item is checked when its mark, lower-cased, contains "x".
    static bool isChecked(const MessageAttachment& attachment);

    // Layer look (0.5 border, corners of 3), then the base's set-up.
    void setUpAppearance() override;
    // Background, border and tick tint from the theme.
    void applyTheme() override;

protected:
    QWidget* loadView() override;

private:
    MessageAttachmentPointer attachment_;
    QPointer<TemplateImageView> checkboxImageView_;
};

} // namespace quillmar
