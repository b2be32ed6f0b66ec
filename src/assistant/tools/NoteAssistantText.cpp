/*
 * Counts and cuts text by grapheme clusters instead of UTF-16 units, so a letter with a combining
 * mark counts once and is not split.
 */
#include "assistant/tools/NoteAssistantText.h"

#include <QTextBoundaryFinder>

namespace quillmar {

qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (graphemes.toNextBoundary() >= 0) {
        ++count;
    }
    return count;
}

QString oneLinePreview(const QString& text, qsizetype maxCharacters) {
    QString line = text;
    line.replace(u'\n', u' ');
    line = line.trimmed();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    qsizetype count = 0;
    while (count < maxCharacters && graphemes.toNextBoundary() >= 0) {
        ++count;
    }
    // A line that runs out before the limit is returned whole; with maxCharacters 2, "abc" becomes
    // "ab".
    return count == maxCharacters && graphemes.position() >= 0 ? line.first(graphemes.position())
                                                               : line;
}

} // namespace quillmar
