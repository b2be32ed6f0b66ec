#pragma once

#include "platform/core/Range.h"
#include "platform/core/SplitText.h"

#include <QString>
#include <QStringView>
#include <functional>
#include <vector>

namespace quillmar {

// Character and word boundaries of UTF-16 text by ICU's rules (Unicode text
// segmentation): a composed character sequence is an extended grapheme
// cluster (CRLF, a letter with its marks, a flag, a joined emoji family).
// Offsets are UTF-16 units. Every function takes indexes clamped to the text.

// Offsets (UTF-16 units) at which user-perceived characters (extended grapheme
// clusters, so CRLF is one) start, followed by the text's length. An empty text
// gives {0}. Computed in one pass, so walkers index this array instead of
// searching for each boundary again.
std::vector<qsizetype> graphemeClusterBoundaries(QStringView text);

// Whether a UTF-16 unit is a code point that never joins a neighbour into one
// grapheme cluster: its Grapheme_Cluster_Break is Control, CR, LF or Other
// and it is not Extended_Pictographic. Two such code points always have a
// cluster boundary between them, except CR followed by LF, and no rule looks
// across such a pair. Surrogates never count as such.
bool standsAloneInClusters(char16_t unit);

// Calls visit(start, end) for each grapheme cluster of text that is longer
// than one unit, in text order; every other unit is a cluster of its own. The
// same clusters as graphemeClusterBoundaries(), at a fraction of its cost:
// only the stretches around units that do not stand alone go to ICU.
void forEachMultiUnitGraphemeCluster(QStringView text,
                                     const std::function<void(qsizetype, qsizetype)>& visit);

// The composed character sequence that contains the unit at index; an empty
// range at the text's length when index is not inside the text.
Range rangeOfComposedCharacterSequence(QStringView text, qsizetype index);

// The range widened to whole composed character sequences: its start moved back
// and its end moved forward to the nearest character boundary. An empty range
// at a boundary stays empty; one inside a sequence covers that sequence.
Range rangeOfComposedCharacterSequences(QStringView text, Range range);

// The same widening for a text in two parts, such as a gap buffer's: only the
// stretch around the range between the nearest certain boundaries on either
// side (two units that stand alone, or an end of the text) is copied and
// handed to ICU, so the cost follows the clusters, not the text's length.
Range composedCharacterSequencesAround(const SplitText& text, Range range);

// Word moves. A word is a segment that ICU's word rules classify as letters,
// numbers, kana or ideographs; spaces and punctuation between words are
// skipped. A move with no word in its direction stops at the text's start or
// end.
qsizetype nextWordEnd(QStringView text, qsizetype index);       // end of the word at or after index
qsizetype previousWordStart(QStringView text, qsizetype index); // start of the word before index
qsizetype nextWordStart(QStringView text, qsizetype index);   // start of the next word after index
qsizetype previousWordEnd(QStringView text, qsizetype index); // end of the word before index

// The word-break segment that contains the unit at index: a word, or a run of
// spaces or one punctuation mark, as a double click selects it. Empty at the
// text's length.
Range wordSegment(QStringView text, qsizetype index);

} // namespace quillmar
