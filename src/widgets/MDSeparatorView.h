#pragma once

#include "markdown/MessageAttachment.h"

#include <QWidget>

namespace quillmar {

// The horizontal rule of a thematic break: a 1-point line across the whole
// width of the view, its top edge at the view's vertical middle, in the
// theme's control border colour. The host gives the frame.
class MDSeparatorView : public QWidget {
    Q_OBJECT
public:
    explicit MDSeparatorView(QWidget* parent = nullptr);
    ~MDSeparatorView() override;

    MessageAttachmentPointer attachment;

    // Redraws in the current theme's colours.
    void applyTheme();
    // The rectangle the rule fills, in the view's coordinates.
    QRectF ruleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillmar
