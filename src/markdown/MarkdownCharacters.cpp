/*
 * Builds the reduced label in one pass over whole characters, so the further units of a character
 * are neither tested nor split off.
 */
#include "markdown/MarkdownCharacters.h"

#include "markdown/CharacterMap.h"

namespace quillmar::markdown {

QString normalizeReferenceLabel(QStringView label) {
    const CharacterMap characters(label);
    QString joined;
    joined.reserve(label.size());
    bool separated = false; // whitespace seen since the last piece
    qsizetype index = 0;
    const qsizetype length = label.size();
    while (index < length) {
        qsizetype next = index + 1;
        while (next < length && !characters.startsCharacter(next)) {
            ++next;
        }
        if (isWhitespace(label[index].unicode())) {
            separated = true;
        } else {
            // The space is written only before a following piece, so whitespace at either end
            // leaves none: "  Foo \t Bar " becomes "foo bar".
            if (separated && !joined.isEmpty()) {
                joined.append(u' ');
            }
            separated = false;
            joined.append(label.mid(index, next - index));
        }
        index = next;
    }
    return joined.toLower();
}

} // namespace quillmar::markdown
