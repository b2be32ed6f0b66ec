/*
 * Turns text a user typed into data for starting a program: a command line into tokens, and a
 * block of lines into a map of variables. Both functions are single passes over a view that copy
 * out what they keep, share no state and report no errors. Malformed input simply yields fewer
 * entries or a shorter token.
 */
#include "agents/AgentCommandLine.h"

#include "platform/core/LineRanges.h"
#include "platform/core/TextBoundaries.h"

#include <optional>

namespace quillmar::AgentCommandLine {

QStringList splitCommandLine(QStringView commandLine) {
    QStringList tokens;
    QString token;
    std::optional<QChar> openQuote;
    // Tells a quoted empty token from none at all: a '' b gives three tokens, while two blanks in
    // a row give nothing extra.
    bool tokenHadQuote = false;
    const auto endToken = [&] {
        if (!token.isEmpty() || tokenHadQuote) {
            tokens.append(token);
        }
        token.clear();
        tokenHadQuote = false;
    };

    const std::vector<qsizetype> bounds = graphemeClusterBoundaries(commandLine);
    // Consecutive boundaries enclose one character. The sum i + 1 is compared because size() - 1
    // would wrap around for an empty list.
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const QStringView character = commandLine.sliced(bounds[i], bounds[i + 1] - bounds[i]);
        const bool single = character.size() == 1;
        const QChar c = character.front();
        if (openQuote) {
            if (single && c == *openQuote) {
                openQuote.reset();
            } else {
                token.append(character);
            }
        } else if (single && (c == u'"' || c == u'\'')) {
            openQuote = c;
            tokenHadQuote = true;
        } else if (single && (c == u' ' || c == u'\t' || c == u'\n')) {
            endToken();
        } else {
            token.append(character);
        }
    }
    endToken();
    return tokens;
}

namespace {

// Blanks, tabs and the other space separators, not line terminators.
QStringView trimmedSpaces(QStringView text) {
    const auto isSpace = [](QChar c) {
        return c == u'\t' || c.category() == QChar::Separator_Space;
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpace(text[start])) {
        ++start;
    }
    while (end > start && isSpace(text[end - 1])) {
        --end;
    }
    return text.sliced(start, end - start);
}

} // namespace

QMap<QString, QString> parseEnvironment(QStringView text) {
    QMap<QString, QString> entries;
    qsizetype lineStart = 0;
    // Runs one step past the last character, so a final line without a terminator is handled like
    // the others.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isNewlineCharacter(text[i])) {
            continue;
        }
        const QStringView line = trimmedSpaces(text.sliced(lineStart, i - lineStart));
        lineStart = i + 1;
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            continue;
        }
        const QStringView key = trimmedSpaces(line.first(equals));
        if (key.isEmpty()) {
            continue;
        }
        // The line " A = b=c " is stored as key "A" with value " b=c": the line's ends are
        // trimmed, the blank after "=" is kept.
        entries.insert(key.toString(), line.sliced(equals + 1).toString());
    }
    return entries;
}

} // namespace quillmar::AgentCommandLine
