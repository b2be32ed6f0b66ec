#include "markdown/attributes/MarkdownAttributePass.h"

#include "markdown/NativeSyntaxHighlighter.h"
#include "markdown/attributes/MarkdownAttributeSets.h"
#include "markdown/attributes/MarkdownTokenStyler.h"
#include "markdown/attributes/SortedRanges.h"
#include "markdown/attributes/StyledMarkdownView.h"
#include "platform/text/PlainTextStorage.h"

#include <algorithm>
#include <memory>

namespace quillmar {

namespace {

// The current attachments that lie outside every restyled range, kept as the
// same objects so their widgets survive the restyling.
QList<MessageAttachmentPointer> attachmentsOutside(const QList<MessageAttachmentPointer>& current,
                                                   const QList<Range>& ranges) {
    QList<MessageAttachmentPointer> kept;
    kept.reserve(current.size());
    for (const MessageAttachmentPointer& attachment : current) {
        if (attachment && !anyRangeOverlaps(ranges, attachment->range())) {
            kept.append(attachment);
        }
    }
    return kept;
}

std::int64_t locationOf(const MessageAttachmentPointer& attachment) {
    return attachment->range().location;
}

// The kept and the new attachments stably sorted by location, kept ones first
// where locations tie. The kept ones are normally in order already (the list
// of the previous pass), so they are merged with the few new ones instead of
// sorting thousands again.
QList<MessageAttachmentPointer> sortedAttachments(QList<MessageAttachmentPointer> kept,
                                                  QList<MessageAttachmentPointer> made) {
    std::ranges::stable_sort(made, {}, locationOf);
    if (!std::ranges::is_sorted(kept, {}, locationOf)) {
        kept.append(std::move(made));
        std::ranges::stable_sort(kept, {}, locationOf);
        return kept;
    }
    QList<MessageAttachmentPointer> merged;
    merged.reserve(kept.size() + made.size());
    std::ranges::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
                       std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()),
                       std::back_inserter(merged), {}, locationOf, locationOf);
    return merged;
}

void copyRuns(TextStorage& from, TextStorage& to) {
    from.enumerateAttributes(Range(0, from.length()), {},
                             [&](const Attributes& attributes, Range range, bool&) {
                                 to.setAttributes(attributes, range);
                             });
}

} // namespace

void MarkdownAttributePass::applyAttributes(
    const QList<MDToken>& tokens, StyledMarkdownView& textView, const QFont& baseFont,
    const QFont& hiddenFont, const std::optional<QList<Range>>& selections, bool revealAll,
    const QList<MDHeaderBlock>& headerBlocks, const QList<Range>& collapsedRanges,
    const std::optional<QList<Range>>& ranges) {
    TextStorage* storage = textView.textStorage();
    const std::optional<ParagraphStyle> defaultStyle = textView.defaultParagraphStyle();
    if (storage == nullptr || !defaultStyle) {
        return;
    }
    std::optional<QList<Range>> restyled;
    if (ranges) {
        restyled = clampedRanges(*ranges, storage->length());
        if (restyled->isEmpty()) {
            return;
        }
    }

    storage->beginEditing();
    const MarkdownAttributeSets sets =
        MarkdownAttributeSets::make(baseFont, hiddenFont, *defaultStyle);
    // A read-only view styled as a whole is styled off-screen: the many
    // per-token changes land on a plain string, and the storage the view lays
    // out takes the result one run at a time.
    std::unique_ptr<PlainTextStorage> offscreen;
    if (!restyled && !textView.isEditable()) {
        offscreen = std::make_unique<PlainTextStorage>(storage->string(), Attributes());
        offscreen->beginEditing();
    }
    TextStorage& target = offscreen ? *offscreen : *storage;
    const std::int64_t length = target.length();
    // Folded bodies, merged so a token's test is one binary search.
    const QList<Range> collapsed =
        NativeSyntaxHighlighter::mergedRanges(clampedRanges(collapsedRanges, length));

    MarkdownTokenStyler::Options options;
    options.baseFont = baseFont;
    options.selections = selections ? *selections : textView.multiCursorSelectedRanges();
    options.revealAll = revealAll;
    options.headerBlocks = headerBlocks;
    options.collapsed = collapsed;

    QList<MessageAttachmentPointer> kept;
    if (restyled) {
        for (const Range range : *restyled) {
            target.setAttributes(sets.plain, range);
        }
        kept = attachmentsOutside(textView.attachments(), *restyled);
    } else if (length > 0) {
        target.setAttributes(sets.plain, Range(0, length));
    }

    QList<MessageAttachmentPointer> made;
    MarkdownTokenStyler styler(target, textView, sets, std::move(options), made);
    for (const MDToken& token : tokens) {
        if (!anyRangeContains(collapsed, token.range().location)) {
            styler.style(token);
        }
    }

    for (const Range body : collapsed) {
        if (!restyled) {
            target.addAttributes(sets.collapsedLine, body);
            continue;
        }
        for (const Range range : *restyled) {
            if (const Range part = body.intersection(range); !part.isEmpty()) {
                target.addAttributes(sets.collapsedLine, part);
            }
        }
    }

    // After a whole pass the attachments stay in token order.
    textView.setAttachments(restyled ? sortedAttachments(std::move(kept), std::move(made))
                                     : std::move(made));

    if (offscreen) {
        offscreen->endEditing();
        copyRuns(*offscreen, *storage);
    }
    storage->endEditing();
}

} // namespace quillmar
