/*
 * Runs a text through the parser and writes its tokens as short strings that tests can compare.
 * describe() cuts a token's ranges out of the text, so it needs the same text the token was
 * scanned from.
 */
#include "TokenDescription.h"

#include "markdown/MDMarkdownParser.h"

namespace quillmar::test {

QString describe(const QString& text, const MDToken& token) {
    const auto slice = [&](Range range) {
        return u'"' + text.mid(range.location, range.length) + u'"';
    };
    QString description = QString(rawValue(token.kind())) + u':' + slice(token.range());
    if (token.contentRange() != token.range()) {
        description += u'{' + slice(token.contentRange()) + u'}';
    }
    if (!token.params().isEmpty()) {
        description += u'[' + token.params().toList().join(u'|') + u']';
    }
    return description;
}

QList<MDToken> tokenize(const QString& text) {
    MDMarkdownParser parser;
    parser.setContent(text);
    QList<MDToken> tokens;
    // The loop ends at the first call without a block; the parser keeps its place between calls.
    while (const auto block = parser.parseNextBlock(0, true)) {
        tokens.append(block->tokens);
    }
    return tokens;
}

QStringList describeTokens(const QString& text) {
    QStringList descriptions;
    for (const MDToken& token : tokenize(text)) {
        descriptions.append(describe(text, token));
    }
    return descriptions;
}

} // namespace quillmar::test

namespace quillmar {

// Has to be in the namespace of Range, where GoogleTest finds it by argument-dependent lookup.
void PrintTo(const Range& range, std::ostream* stream) {
    *stream << '(' << range.location << ", " << range.length << ')';
}

} // namespace quillmar
