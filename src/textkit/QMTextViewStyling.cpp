/*
 * Forwards the attribute pass's questions to the markdown text view it was made over and stores
 * nothing itself, so each answer reflects the view's state at the moment of the call.
 */
#include "textkit/QMTextViewStyling.h"

#include "platform/text/TextContainer.h"
#include "textkit/QMTextView.h"

namespace quillmar {

TextStorage* QMTextViewStyling::textStorage() const {
    return view_.textStorage();
}

std::optional<ParagraphStyle> QMTextViewStyling::defaultParagraphStyle() const {
    return view_.defaultParagraphStyle();
}

bool QMTextViewStyling::isEditable() const {
    return view_.isEditable();
}

// The full frame width; insets and padding are not yet taken off.
double QMTextViewStyling::boundsWidth() const {
    return view_.frameSize().width();
}

double QMTextViewStyling::textContainerInsetWidth() const {
    return view_.textContainerInset().width();
}

std::optional<double> QMTextViewStyling::lineFragmentPadding() const {
    // No container answers none rather than zero, which leaves the fallback to the caller.
    if (const TextContainer* container = view_.textContainer())
        return container->lineFragmentPadding();
    return std::nullopt;
}

void QMTextViewStyling::replaceAttachments(const std::optional<QList<Range>>& ranges,
                                           QList<MessageAttachmentPointer> made) {
    view_.attachments.replace(ranges, std::move(made));
}

const QHash<std::int64_t, double>& QMTextViewStyling::liveMediaHeights() const {
    // Refers to the view's own table, so later changes to it show through.
    return view_.liveMediaHeights;
}

QString QMTextViewStyling::mediaCacheKey(const QString& urlString) {
    // Not const because the view's memo may be filled or emptied.
    return view_.mediaCacheKey(urlString);
}

QList<Range> QMTextViewStyling::multiCursorSelectedRanges() const {
    // Held in a local so that both iterators come from the same vector.
    const std::vector<Range> ranges = view_.multiCursorSelectedRanges();
    return QList<Range>(ranges.begin(), ranges.end());
}

} // namespace quillmar
