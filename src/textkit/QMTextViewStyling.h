#pragma once

#include "markdown/attributes/StyledMarkdownView.h"

namespace quillmar {

class QMTextView;

// The markdown text view as the attribute pass sees it. A separate object
// because the pass wants the caret set as a QList, where the view's own
// accessor of the same name answers a std::vector.
class QMTextViewStyling final : public StyledMarkdownView {
public:
    explicit QMTextViewStyling(QMTextView& view)
        : view_(view) {}

    TextStorage* textStorage() const override;
    std::optional<ParagraphStyle> defaultParagraphStyle() const override;
    bool isEditable() const override;
    double boundsWidth() const override;
    double textContainerInsetWidth() const override;
    std::optional<double> lineFragmentPadding() const override;
    void replaceAttachments(const std::optional<QList<Range>>& ranges,
                            QList<MessageAttachmentPointer> made) override;
    const QHash<std::int64_t, double>& liveMediaHeights() const override;
    QString mediaCacheKey(const QString& urlString) override;
    QList<Range> multiCursorSelectedRanges() const override;

private:
    QMTextView& view_;
};

} // namespace quillmar
