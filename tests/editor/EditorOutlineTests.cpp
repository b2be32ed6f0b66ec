#include "editor/EditorOutline.h"
#include "support/BackgroundPoolGate.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(TextEdit, MergesAnEarlierAndALaterEdit) {
    struct Case {
        const char* name;
        TextEdit earlier;
        TextEdit later;
        TextEdit merged;
    };
    const Case cases[] = {
        {"insert, then delete further on", {10, 11, 1}, {20, 20, -1}, {10, 20, 0}},
        {"insert, then insert before it", {10, 11, 1}, {5, 6, 1}, {5, 12, 2}},
        {"insert, then type on at its end", {10, 11, 1}, {11, 12, 1}, {10, 12, 2}},
        {"replace, then delete across its start", {10, 14, 2}, {8, 8, -4}, {8, 10, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextEdit::merged(c.earlier, c.later), c.merged);
    }
    EXPECT_EQ(TextEdit::merged(std::nullopt, TextEdit{1, 2, 1}), (TextEdit{1, 2, 1}));
    EXPECT_EQ(TextEdit::merged(std::nullopt, std::nullopt), std::nullopt);
}

QString note(int sections) {
    QString text;
    for (int section = 0; section < sections; ++section)
        text += QStringLiteral("## Section %1\n\nSome *text* here.\n\n").arg(section);
    return text;
}

// An outline of the text held here, edited as a storage would be.
class EditorOutlineTest : public testing::Test {
protected:
    void TearDown() override {
        outline.cancelBuild();
        QThreadPool::globalInstance()->waitForDone();
    }
    void edit(Range range, const QString& replacement) {
        text.replace(range.location, range.length, replacement);
        outline.recordTextEdit({range.location, range.location + replacement.size(),
                                replacement.size() - range.length});
    }
    bool matchesFreshParse() const {
        const auto fresh =
            MarkdownOutline::parsePieces(text, EditorOutline::PieceLength, [] { return false; });
        return outline.outline() && fresh && *outline.outline() == *fresh;
    }

    QString text = note(50);
    EditorOutline outline{[this] { return text; }};
};

TEST_F(EditorOutlineTest, ParsesOnceAndAppliesEditsIncrementally) {
    outline.update(text);
    ASSERT_TRUE(matchesFreshParse());
    EXPECT_FALSE(outline.isBuilding());

    edit(Range(text.indexOf(QStringLiteral("Section 7")), 0), QStringLiteral("# "));
    EXPECT_TRUE(outline.pendingTextEdit());
    outline.update(text);
    EXPECT_FALSE(outline.pendingTextEdit());
    EXPECT_TRUE(matchesFreshParse());
}

// A text short enough to parse at once but dense in tokens costs the main
// thread as much as a longer one: it is built in the background too.
TEST_F(EditorOutlineTest, TextDenseInTokensIsBuiltInTheBackground) {
    text = QStringLiteral("[a](b) ").repeated(EditorOutline::SynchronousTokenLimit + 1000);
    ASSERT_LE(text.size(), EditorOutline::SynchronousParseLimit);
    outline.update(text);
    EXPECT_TRUE(outline.isBuilding());
    EXPECT_FALSE(outline.outline());
    ASSERT_TRUE(test::waitUntil([&] { return !outline.isBuilding(); }, 60'000));
    EXPECT_TRUE(matchesFreshParse());
}

TEST_F(EditorOutlineTest, EditsDuringABuildAreAppliedToItsResultOnce) {
    QSignalSpy finished(&outline, &EditorOutline::buildDidFinish);
    outline.startBuild(text);
    ASSERT_TRUE(outline.isBuilding());
    edit(Range(0, 0), QStringLiteral("# Top\n"));
    outline.update(text);
    EXPECT_FALSE(outline.pendingTextEdit());
    EXPECT_EQ(outline.buildEdit(), (TextEdit{0, 6, 6}));
    // A later edit, still pending when the build ends, joins as well.
    edit(Range(text.size(), 0), QStringLiteral("tail"));

    ASSERT_TRUE(test::waitUntil([&] { return !outline.isBuilding(); }));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(outline.pendingTextEdit());
    EXPECT_TRUE(matchesFreshParse());
}

TEST_F(EditorOutlineTest, SupersededAndCancelledBuildsNeverArrive) {
    QSignalSpy finished(&outline, &EditorOutline::buildDidFinish);
    outline.startBuild(text);
    const std::int64_t first = outline.buildGeneration();
    outline.startBuild(text);
    EXPECT_EQ(outline.buildGeneration(), first + 1);
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);

    outline.startBuild(text);
    outline.cancelBuild();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(outline.isBuilding());
}

TEST_F(EditorOutlineTest, EditTheResultCannotTakeStartsAnotherBuild) {
    outline.startBuild(text);
    const std::int64_t first = outline.buildGeneration();
    // Lengths that disagree with the text: no outline can take this edit.
    outline.recordTextEdit({0, 5, 100});
    outline.foldPendingEditIntoBuild();
    // The first parse is done and its result queued; the gate keeps the
    // second build in the pool's queue while its state is checked.
    QThreadPool::globalInstance()->waitForDone();
    test::BackgroundPoolGate gate;
    ASSERT_TRUE(test::waitUntil([&] { return outline.buildGeneration() > first; }));
    EXPECT_TRUE(outline.isBuilding());
    EXPECT_FALSE(outline.outline());
    gate.open();
    ASSERT_TRUE(test::waitUntil([&] { return !outline.isBuilding(); }));
    EXPECT_TRUE(matchesFreshParse());
}

// An edit of a long text that inserts more than the re-parse limit (most of
// the note rewritten elsewhere) was re-parsed whole on the main thread. It
// is refused, and the outline is built anew in the background.
TEST_F(EditorOutlineTest, AnEditLongerThanTheReparseLimitIsBuiltInTheBackground) {
    text = note(int(EditorOutline::SynchronousParseLimit / note(1).size()) + 100);
    outline.adopt(
        MarkdownOutline::parsePieces(text, EditorOutline::PieceLength, [] { return false; }));
    ASSERT_TRUE(outline.outline());
    const Range rewritten(100, EditorOutline::ReparseLimit + 1000);
    edit(rewritten, text.mid(rewritten.location, rewritten.length).toUpper());

    EXPECT_FALSE(outline.applyPendingEdit(text));
    outline.update(text);
    EXPECT_TRUE(outline.isBuilding());
    ASSERT_TRUE(test::waitUntil([&] { return !outline.isBuilding(); }));
    EXPECT_TRUE(outline.outline());
}

TEST_F(EditorOutlineTest, KeystrokeEditThatTheOutlineRefusesLeavesItForARebuild) {
    outline.update(text);
    edit(Range(10, 0), QStringLiteral("-->"));
    EXPECT_FALSE(outline.applyPendingEdit(text));
    EXPECT_TRUE(outline.pendingTextEdit());
    outline.update(text);
    EXPECT_TRUE(matchesFreshParse());
}

} // namespace
} // namespace quillmar
