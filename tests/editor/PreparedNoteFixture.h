#pragma once

#include "textkit/QMTextStorage.h"

#include <QColor>
#include <QFont>
#include <QString>

// What the tests of prepared note text share: a generated note and the
// attributes it is styled with.
namespace quillmar::test {

// A note of exactly length units: headings, paragraphs with inline markup and
// fenced code blocks, so the outline has blocks and headings to find.
inline QString generatedNote(qsizetype length) {
    static const QString block = QStringLiteral(
        "## Section\n\nA paragraph with *emphasis*, `code` and a [link](https://example.com).\n\n"
        "```\nlet x = 1\n```\n\n- [ ] a task\n- [x] done\n\n");
    QString text;
    text.reserve(length);
    while (text.size() + block.size() <= length)
        text += block;
    text += QString(length - text.size(), QLatin1Char('x'));
    return text;
}

inline Attributes baseAttributes() {
    ParagraphStyle style;
    style.lineSpacing = 5;
    return Attributes{{AttributeName::Font, QFont(QStringLiteral("Sans"), 13)},
                      {AttributeName::ForegroundColor, QColor(Qt::darkGray)},
                      {AttributeName::ParagraphStyle, QVariant::fromValue(style)}};
}

} // namespace quillmar::test
