#pragma once

#include "FakeMarkdownView.h"
#include "markdown/MDHeaderBlock.h"
#include "markdown/MDToken.h"
#include "theme/ThemeColorKey.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace quillmar::test {

// How a test runs the pass.
struct PassOptions {
    // No selections by default, so every token hides its markup.
    std::optional<QList<Range>> selections = QList<Range>{};
    bool revealAll = false;
    // Ids of the headings to fold ("location:length").
    QStringList folded;
    std::optional<QList<Range>> ranges;
};

// Styles texts with the attribute pass on a fake view and reads back what the
// pass set.
class AttributePassTest : public ::testing::Test {
protected:
    AttributePassTest();

    // Puts text into the view's storage without styling it.
    void load(const QString& text);
    // Loads text, tokenizes it whole and styles it whole.
    void style(const QString& text, const PassOptions& options = {});
    // Styles the current text again with tokens, folding the headings of the
    // whole text that options name.
    void restyle(const PassOptions& options);

    Attributes at(std::int64_t index);
    QFont fontAt(std::int64_t index);
    QColor colorAt(std::int64_t index);
    ParagraphStyle paragraphStyleAt(std::int64_t index);
    // Markup put out of sight: the hidden-markup font in the clear colour.
    bool isHidden(std::int64_t index);
    // The characters drawn in a colour that shows, hidden markup left out.
    QString visibleText();
    std::optional<Range> rangeOf(const QString& part) const;

    static QColor themeColor(ThemeColorKey key);

    FakeMarkdownView view;
    QFont baseFont;
    QFont hiddenFont;
    QList<MDToken> tokens;
    QList<MDHeaderBlock> headerBlocks;
    QList<Range> collapsedRanges;
};

// The tokens of a whole text, in the tokenizer's order.
QList<MDToken> tokenize(const QString& text);

} // namespace quillmar::test

namespace quillmar {
void PrintTo(const Range& range, std::ostream* stream);
} // namespace quillmar
