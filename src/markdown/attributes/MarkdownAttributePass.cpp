/*
 * Restyles a view's text in one editing batch, from resolving the attribute sets to handing over
 * the new attachments. The text, or the given ranges of it, first goes back to the plain set; the
 * tokens are then styled in order by one MarkdownTokenStyler, and folded bodies are flattened last
 * so that nothing styled earlier shows through. For a read-only view styled as a whole, these
 * steps write to an off-screen copy of the string, whose runs are copied into the view's storage
 * before the batch closes.
 */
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

// Ranges of one storage are used unchanged in the other, so both must hold text of the same
// length. Setting rather than adding drops whatever styling the target had before.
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
    // None stands for the whole text. Ranges that clamp to nothing return before beginEditing, so
    // no batch is left open.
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
    // A given but empty list counts as given: it reveals nothing and does not fall back to the
    // view's carets.
    options.selections = selections ? *selections : textView.multiCursorSelectedRanges();
    options.revealAll = revealAll;
    options.headerBlocks = headerBlocks;
    options.collapsed = collapsed;

    if (restyled) {
        for (const Range range : *restyled) {
            target.setAttributes(sets.plain, range);
        }
    } else if (length > 0) {
        target.setAttributes(sets.plain, Range(0, length));
    }

    QList<MessageAttachmentPointer> made;
    MarkdownTokenStyler styler(target, textView, sets, std::move(options), made);
    // The styler clips to the text's length, not to the restyled ranges, so a token passed here is
    // styled over its whole range.
    for (const MDToken& token : tokens) {
        if (!anyRangeContains(collapsed, token.range().location)) {
            styler.style(token);
        }
    }

    // A token that starts before a folded body can reach into it, so the collapsed set goes on
    // after all tokens.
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

    // The attachments outside the restyled ranges stay the same objects, so
    // their widgets survive the restyling.
    textView.replaceAttachments(restyled, std::move(made));

    // The copy runs inside the storage's own batch, which is still open here.
    if (offscreen) {
        offscreen->endEditing();
        copyRuns(*offscreen, *storage);
    }
    storage->endEditing();
}

} // namespace quillmar
