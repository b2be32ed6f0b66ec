#pragma once

#include "chat/MessageTextView.h"
#include "markdown/MDMarkdownParser.h"

#include <QPointer>

namespace quillmar {

class MDCodeBlockActionController;
class MDCodeBlockViewController;
class MessageAttachment;

// Everything on the assistant's side of a chat. While an answer streams it
// shows plain text that grows by appending only the new part (no parsing,
// no widgets), so a long answer stays cheap to extend; once the message is
// complete it renders the text as markdown once, with widgets for code
// blocks, rules, checkboxes and tables placed in the row cell under the
// text. An error is shown in red as plain text.
//
// The widgets are children of the view's parent widget (the row cell) and
// are reused by character range across renderings. Main thread only.
class MessageSystemTextView : public MessageTextView {
    Q_OBJECT

public:
    explicit MessageSystemTextView(QWidget* parent = nullptr);
    ~MessageSystemTextView() override;

    void setUp() override;
    // Shows a message's text with its error and completion state.
    void update(const QString& content, bool isError, bool isComplete);
    // Removes every widget and forgets the rendering.
    void removeRenderedAttachments();
    // Styles the whole text as markdown (unless it is an error) or plainly.
    void restyle(bool asMarkdown);
    void layoutText(const QRect& rect) override;
    // Places the widgets in the parent widget over their text.
    void layoutAttachmentViews();
    // The part of the view on screen or near it, in its own coordinates:
    // widgets are made and kept only for the attachments there, so a long
    // answer with hundreds of checkboxes has views for a screenful. None
    // (the default) stands for the whole text.
    void setExposedRect(const std::optional<QRect>& rect);

    // The row's one copy button, shared by all code blocks of the text.
    QPointer<MDCodeBlockActionController> codeblockActionController;

    bool isError() const { return error_; }
    bool renderedAsMarkdown() const { return renderedAsMarkdown_; }
    bool hasRenderedContent() const { return hasRenderedContent_; }

protected:
    void themeDidChange() override;
    void baseFontDidChange() override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Appends the new end of content while the text streams in; false when
    // content does not simply extend the shown text.
    bool appendStreamedText(const QString& content);
    Attributes plainTextAttributes() const;
    void renderMarkdown();
    // The characters of the exposed part of the text.
    Range exposedAttachmentRange();
    // The attachments of the exposed part of the text, in text order.
    QList<MessageAttachmentPointer> exposedAttachments();
    // Brings each kind's widget list up to the exposed attachments, reusing
    // widgets by range.
    void updateCodeBlockViews(const QList<MessageAttachmentPointer>& exposed);
    void updateSeparatorViews(const QList<MessageAttachmentPointer>& exposed);
    void updateCheckboxViews(const QList<MessageAttachmentPointer>& exposed);
    void updateTableViews(const QList<MessageAttachmentPointer>& exposed);
    // The attachment's text rectangle in the parent widget; none when it
    // cannot be placed.
    std::optional<QRectF> attachmentRect(const MessageAttachment& attachment);
    void placeAttachmentViews();

    MDMarkdownParser parser_;
    MDCodeBlockViewController* hoveredCodeBlock_ = nullptr;
    std::optional<QRect> exposedRect_;
    // The characters whose attachments have widgets now; none before the
    // first placement.
    std::optional<Range> exposedCharacters_;
    bool error_ = false;
    bool renderedAsMarkdown_ = false;
    bool hasRenderedContent_ = false;
    bool isUpdatingContent_ = false;
    bool isUpdatingFrame_ = false;
    bool isPaintingAttachments_ = false;
};

} // namespace quillmar
