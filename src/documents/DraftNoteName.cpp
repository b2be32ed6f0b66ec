/*
 * Turns a draft's text into a file name: title() takes words from the first line that is not
 * blank, and baseName() has them cleaned for the "md" extension, with "Untitled" as the fallback.
 */
#include "documents/DraftNoteName.h"

#include "platform/core/TextBoundaries.h"
#include "storage/ItemNames.h"

namespace quillmar {

namespace {

bool isBlankOrTab(QChar c) {
    return c == u' ' || c == u'\t';
}

QStringView trimmedOfBlanks(QStringView line) {
    while (!line.isEmpty() && isBlankOrTab(line.front())) {
        line = line.sliced(1);
    }
    while (!line.isEmpty() && isBlankOrTab(line.back())) {
        line.chop(1);
    }
    return line;
}

} // namespace

QString DraftNoteName::title(const QString& text) {
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        // With CRLF line ends the "\r" stays on the line, and trimmedOfBlanks() does not take it:
        // an empty line would pass for a title.
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        line = trimmedOfBlanks(line);
        if (line.isEmpty()) {
            continue;
        }
        // "## .Plan" gives "Plan". A line of nothing but "###" gives an empty title; the search
        // does not go on to the next line.
        qsizetype start = 0;
        while (start < line.size() &&
               (line[start] == u'#' || line[start] == u'.' || line[start] == u' ')) {
            ++start;
        }
        QStringView words = line.sliced(start);
        // A closing full stop is punctuation of the heading, not of the name:
        // "## Plan." becomes "Plan.md", not "Plan..md".
        while (!words.isEmpty() && (words.back() == u'.' || words.back() == u' ')) {
            words.chop(1);
        }
        const auto boundaries = graphemeClusterBoundaries(words);
        // boundaries ends with the length, so n characters end at boundaries[n].
        const auto characters = qsizetype(boundaries.size()) - 1;
        // With 81 characters the cut falls at boundaries[80], between two clusters, so no
        // character made of several code units is split.
        if (characters <= maximumTitleLength) {
            return words.toString();
        }
        return words.first(boundaries[size_t(maximumTitleLength)]).toString();
    }
    return {};
}

QString DraftNoteName::baseName(const QString& text) {
    return sanitizedItemName(title(text), QStringLiteral("md"), QStringLiteral("Untitled"));
}

} // namespace quillmar
