#include "sidebar/AsciiNeedleFilter.h"

#include <QString>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// A line may hold the needle only where a run of characters folding to its
// letters is as long as it: lines of other letters are passed over, lines
// whose characters expand, join or hide their letters are kept.
TEST(AsciiNeedleFilterTest, KeepsOnlyLinesWithARunThatCouldFoldToTheNeedle) {
    struct Case {
        const char* name;
        QString needle; // folded
        QString line;
        bool mayHold;
    };
    const Case cases[] = {
        {"PlainMatch", u"python"_qs, u"I like PYTHON."_qs, true},
        {"LettersScattered", u"python"_qs, u"pyt hon \u00df"_qs, false},
        {"OtherLettersBetween", u"strasse"_qs, u"stra-sse"_qs, false},
        {"TooShort", u"strasse"_qs, u"strass"_qs, false},
        {"SharpSExpands", u"strasse"_qs, u"Stra\u00dfe"_qs, true},
        {"CapitalSharpS", u"ss"_qs, u"\u1e9e"_qs, true},
        {"LongS", u"strasse"_qs, u"\u017ftra\u00dfe"_qs, true},
        {"LigatureExpands", u"file"_qs, u"\ufb01le"_qs, true},
        {"LigatureHoldsAnotherLetter", u"fife"_qs, u"\ufb00e"_qs, false},
        {"KelvinSign", u"kelvin"_qs, u"\u212aelvin"_qs, true},
        {"AccentsFoldAway", u"cafe notes"_qs, u"CAF\u00c9 N\u00d3TES"_qs, true},
        {"MarksInside", u"python"_qs, u"pyt\u0301ho\u0308n"_qs, true},
        {"SupplementaryMarkInside", u"python"_qs, u"pyt\U000E0100hon"_qs, true},
        {"DotlessIIsNoI", u"istanbul"_qs, u"\u0131stanbul"_qs, false},
        {"DottedCapitalI", u"istanbul"_qs, u"\u0130stanbul"_qs, true},
        {"FullwidthLettersStayWide", u"python"_qs, u"\uff30\uff39\uff34\uff28\uff2f\uff2e"_qs,
         false},
        {"IdeographBetween", u"python"_qs, u"pyt\u65e5hon"_qs, false},
        {"EmojiBetween", u"python"_qs, u"pyt\U0001F44Dhon"_qs, false},
        {"LoneSurrogate", u"python"_qs, u"pyt"_qs + QChar(0xDC00) + u"hon"_qs, false},
        {"NoBreakSpaceIsNoSpace", u"cafe notes"_qs, u"cafe\u00a0notes"_qs, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto filter = AsciiNeedleFilter::of(row.needle);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->mayHold(row.line), row.mayHold);
    }
}

} // namespace
} // namespace quillmar
