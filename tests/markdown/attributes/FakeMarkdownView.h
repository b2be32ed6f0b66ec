/*
 * Stands in for a real markdown view: the pass reads its settings through the overridden getters,
 * and tests set the public fields behind them. Styling lands in a real storage, while widgets, the
 * number of hand-overs and the requested media keys are recorded for later checks.
 */
#pragma once

#include "markdown/attributes/StyledMarkdownView.h"
#include "textkit/QMTextStorage.h"

#include <QStringList>

namespace quillmar::test {

// A markdown view as the pass sees it, over a real note storage, with every
// property settable.
class FakeMarkdownView : public StyledMarkdownView {
public:
    FakeMarkdownView();

    // Turning hasStorage off imitates a view without a storage, while tests can still use the
    // field directly.
    TextStorage* textStorage() const override { return hasStorage ? &storage : nullptr; }
    std::optional<ParagraphStyle> defaultParagraphStyle() const override { return defaultStyle; }
    bool isEditable() const override { return editable; }
    double boundsWidth() const override { return width; }
    double textContainerInsetWidth() const override { return insetWidth; }
    std::optional<double> lineFragmentPadding() const override { return padding; }
    void replaceAttachments(const std::optional<QList<Range>>& ranges,
                            QList<MessageAttachmentPointer> made) override {
        attachmentList.replace(ranges, std::move(made));
        // Counts every call, even one with no widgets, so zero shows that the pass stopped early.
        ++attachmentStores;
    }
    const QHash<std::int64_t, double>& liveMediaHeights() const override { return liveHeights; }
    QString mediaCacheKey(const QString& urlString) override {
        askedKeys.append(urlString);
        return QStringLiteral("/notes/") + urlString;
    }
    QList<Range> multiCursorSelectedRanges() const override { return carets; }

    // Mutable because the const textStorage() hands out a pointer through which the pass edits.
    mutable QMTextStorage storage;
    bool hasStorage = true;
    std::optional<ParagraphStyle> defaultStyle;
    bool editable = true;
    double width = 600;
    double insetWidth = 10;
    std::optional<double> padding = 5;
    AttachmentList attachmentList;
    int attachmentStores = 0;
    QHash<std::int64_t, double> liveHeights;
    QStringList askedKeys;
    QList<Range> carets;
};

} // namespace quillmar::test
