#pragma once

#include "markdown/MDHeaderBlock.h"
#include "markdown/MDToken.h"
#include "platform/core/Range.h"

#include <QFont>
#include <QList>
#include <optional>

namespace quillmar {

class StyledMarkdownView;

// Turns the markdown tokens of a text into display attributes on a view's
// text storage: per token kind the fonts, colours, paragraph styles, links
// and cursors; markup (a heading's # run, link brackets and URLs, emphasis
// markers, code fences, check box markers) hidden unless a selection starts
// in its token; folded heading bodies made into collapsed lines; and the
// inline widgets (rules, code blocks, check boxes, tables, media, fold
// toggles) collected as the view's attachments. Main thread only; keeps no
// state between calls.
class MarkdownAttributePass {
public:
    MarkdownAttributePass() = delete;

    // Styles textView's text; does nothing when the view has no text storage
    // or no default paragraph style, or when every given range is empty.
    // - tokens: processed in the given order; a token that styles from the
    //   attributes present (bold, italic, strikethrough, code spans, sub- and
    //   superscript) must follow the tokens enclosing it. A token starting in
    //   a collapsed range is skipped.
    // - baseFont: the body font; hiddenFont: the font of hidden markup (the
    //   view's zero-width font), so hidden markup keeps the line's height.
    // - selections: the ranges whose locations reveal markup; none means the
    //   view's carets and selections.
    // - revealAll: show all markup and no widgets but code blocks.
    // - headerBlocks: where fold toggles may stand; collapsedRanges: the
    //   bodies of folded headings.
    // - ranges: the stretches to restyle, ascending and without overlaps;
    //   none means the whole text. Attachments outside them are kept as they
    //   are. To clear all styling, pass no tokens, no selections, no header
    //   blocks and one range over the whole text.
    // A read-only view styled as a whole is styled off-screen and its runs
    // copied over, one run at a time. All changes form one editing batch.
    static void applyAttributes(const QList<MDToken>& tokens, StyledMarkdownView& textView,
                                const QFont& baseFont, const QFont& hiddenFont,
                                const std::optional<QList<Range>>& selections, bool revealAll,
                                const QList<MDHeaderBlock>& headerBlocks,
                                const QList<Range>& collapsedRanges,
                                const std::optional<QList<Range>>& ranges);
};

} // namespace quillmar
