/*
 * Runs the attribute pass for the tests and reads its result back out of the fake view's storage.
 * style() loads a text, tokenizes it and calls restyle(), which works out the folded ranges and
 * starts the pass. Tests may change tokens or the view between style() and restyle() to try
 * partial or stale input. The reading helpers replace missing attributes with default values.
 */
#include "AttributePassFixture.h"

#include "markdown/MDMarkdownParser.h"
#include "markdown/MarkdownHelper.h"
#include "markdown/attributes/MarkdownAttributePass.h"
#include "platform/text/TextFonts.h"
#include "theme/ThemeService.h"

#include <QFontDatabase>

namespace quillmar::test {

QList<MDToken> tokenize(const QString& text) {
    MDMarkdownParser parser;
    parser.setContent(text);
    QList<MDToken> tokens;
    // The parser hands out one block at a time and an empty result ends the loop.
    while (const auto block = parser.parseNextBlock(0, true)) {
        tokens.append(block->tokens);
    }
    return tokens;
}

AttributePassTest::AttributePassTest()
    : baseFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont)) {
    // The size is set before the hidden font is derived, so both start from the same base.
    baseFont.setPointSizeF(13);
    hiddenFont = zeroWidthFont(baseFont);
}

// Leaves tokens and the view's attachment list as they were; a caller that skips style() has to
// set tokens itself.
void AttributePassTest::load(const QString& text) {
    view.storage.setAttributedString(AttributedString(text, Attributes()));
}

void AttributePassTest::style(const QString& text, const PassOptions& options) {
    load(text);
    tokens = tokenize(text);
    restyle(options);
}

void AttributePassTest::restyle(const PassOptions& options) {
    const QString& text = view.storage.string();
    // Tokenizes the stored text afresh instead of using tokens, so folding works even after a test
    // has cleared or replaced them.
    headerBlocks = MarkdownHelper::makeHeaderBlocks(
        tokenize(text), text,
        [&](const QString& id, const MDToken&) { return options.folded.contains(id); });
    collapsedRanges.clear();
    for (const MDHeaderBlock& block : headerBlocks) {
        // A folded heading without a body has nothing to collapse.
        if (block.isCollapsed && block.bodyRange.length > 0) {
            collapsedRanges.append(block.bodyRange);
        }
    }
    MarkdownAttributePass::applyAttributes(tokens, view, baseFont, hiddenFont, options.selections,
                                           options.revealAll, headerBlocks, collapsedRanges,
                                           options.ranges);
}

Attributes AttributePassTest::at(std::int64_t index) {
    return view.storage.attributesAtIndex(index).value_or(Attributes());
}

QFont AttributePassTest::fontAt(std::int64_t index) {
    // A missing font reads as a default QFont; use at(index).font() to learn whether one was set.
    return at(index).font().value_or(QFont());
}

QColor AttributePassTest::colorAt(std::int64_t index) {
    return at(index).color(AttributeName::ForegroundColor).value_or(QColor());
}

ParagraphStyle AttributePassTest::paragraphStyleAt(std::int64_t index) {
    return at(index).paragraphStyle().value_or(ParagraphStyle());
}

bool AttributePassTest::isHidden(std::int64_t index) {
    return isZeroWidthFont(fontAt(index)) && colorAt(index).alpha() == 0;
}

QString AttributePassTest::visibleText() {
    QString visible;
    const QString& text = view.storage.string();
    for (std::int64_t index = 0; index < text.size(); ++index) {
        if (!isHidden(index) && colorAt(index).alpha() != 0) {
            visible += text[index];
        }
    }
    return visible;
}

// Finds the first occurrence only, so the part searched for should be unique in the text.
std::optional<Range> AttributePassTest::rangeOf(const QString& part) const {
    const qsizetype index = view.storage.string().indexOf(part);
    if (index < 0) {
        return std::nullopt;
    }
    return Range(index, part.size());
}

QColor AttributePassTest::themeColor(ThemeColorKey key) {
    return ThemeService::shared().color(key);
}

} // namespace quillmar::test

namespace quillmar {
// Has to be in Range's own namespace for GoogleTest to find it.
void PrintTo(const Range& range, std::ostream* stream) {
    *stream << '(' << range.location << ", " << range.length << ')';
}
} // namespace quillmar
