#include "NoteEditorFixture.h"

#include <QSignalSpy>
#include <QTest>

namespace quillmar {
namespace {

using test::NoteEditorFixture;

class NoteTextViewLongNoteTest : public NoteEditorFixture {};

// A note above the synchronous parse limit: head, then sections up to five
// million units.
QString longNote(const QString& head) {
    const QString section =
        QStringLiteral("## Part\n\nA paragraph of *words* to fill the note.\n\n");
    QString note = head;
    note.reserve(5'100'000);
    while (note.size() < 5'000'000)
        note += section;
    return note;
}

// A note above the synchronous parse limit, with a folded section stored for
// it before it opens.
TEST_F(NoteTextViewLongNoteTest, OutlineIsBuiltInTheBackgroundAndTypingMeanwhileIsFoldedIn) {
    const QString head = QStringLiteral("# Top\n\nSome **bold** text.\n\n# Folded\nhidden line\n");
    const QString note = longNote(head);
    const std::int64_t folded = head.indexOf(QStringLiteral("# Folded"));
    const QString foldedID = QStringLiteral("%1:1").arg(folded);
    ApplicationStateStore::setFoldedHeaders({foldedID}, standardizedPath(noteURL()));
    view->mediaAttachmentNoteURL = noteURL();

    view->setContent(note);
    ASSERT_TRUE(view->editorOutline().isBuilding());
    QSignalSpy finished(&view->editorOutline(), &EditorOutline::buildDidFinish);
    QList<Range> styled;
    QObject::connect(view.get(), &NoteTextView::didStyleRanges, view.get(),
                     [&](const QList<Range>& ranges) { styled.append(ranges); });
    // A render without an outline leaves the stored fold alone.
    EXPECT_EQ(storedFolds(), (QHash<QString, bool>{{foldedID, true}}));

    select(2);
    QTest::keyClicks(view.get(), QStringLiteral("ab"));
    EXPECT_TRUE(view->editorOutline().isBuilding());
    EXPECT_EQ(view->editorOutline().buildEdit(), (TextEdit{2, 4, 2}));
    ASSERT_FALSE(styled.isEmpty());
    EXPECT_LT(styled.back().length, 100);

    ASSERT_TRUE(test::waitUntil([&] { return !view->editorOutline().isBuilding(); }));
    EXPECT_EQ(finished.count(), 1);
    ASSERT_TRUE(view->editorOutline().outline());
    EXPECT_EQ(view->editorOutline().outline()->text().size(), note.size() + 2);
    EXPECT_TRUE(view->isFormatted());
    // The stored fold holds again, moved along with the typing.
    EXPECT_TRUE(block(QStringLiteral("Folded")).isCollapsed);
    EXPECT_TRUE(isHidden(folded + 2 + 9));
}

// The styled render that follows the background build measures the note
// anew; a reader who scrolled into it meanwhile stays at the same text.
TEST_F(NoteTextViewLongNoteTest, TheRenderAfterTheBuildKeepsTheTextAtTheTopOfTheView) {
    const QString note = longNote(QStringLiteral("# Top\n\n"));
    view->setContent(note);
    ASSERT_TRUE(view->editorOutline().isBuilding());
    const std::int64_t middle = note.size() / 2;
    view->scrollRangeToVisible(Range(middle, 0));
    const auto topCharacter = [&] {
        return view->characterIndexForInsertionAtPoint(view->documentVisibleRect().topLeft());
    };
    const std::int64_t before = topCharacter();
    ASSERT_LT(std::abs(before - middle), 2000);

    ASSERT_TRUE(test::waitUntil([&] { return !view->editorOutline().isBuilding(); }));
    EXPECT_TRUE(view->isFormatted());
    // Styled lines differ in height, so the top may shift by a line or two.
    EXPECT_LT(std::abs(topCharacter() - before), 400);
}

// A fence left open from near the top of a note whose code is longer than a
// keystroke's re-parse limit: each keystroke in the code is taken by the
// outline as it is, restyling only the typed line, with no render of the
// whole note and no new outline.
TEST_F(NoteTextViewLongNoteTest, TypingInALongOpenFenceRestylesOnlyTheTypedLine) {
    const QString head = QStringLiteral("# Top\n\n```swift\n");
    const QString note =
        head + QStringLiteral("let value = 42 // # not a heading\n").repeated(32'000);
    ASSERT_GT(note.size(), EditorOutline::ReparseLimit);
    view->setContent(note);
    ASSERT_TRUE(view->editorOutline().outline());
    ASSERT_TRUE(view->isFormatted());
    const std::int64_t generation = view->editorOutline().buildGeneration();
    QList<Range> styled;
    QObject::connect(view.get(), &NoteTextView::didStyleRanges, view.get(),
                     [&](const QList<Range>& ranges) { styled.append(ranges); });

    select(head.size() + 3);
    QTest::keyClicks(view.get(), QStringLiteral("ab"));
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_FALSE(styled.isEmpty());
    for (const Range range : std::as_const(styled))
        EXPECT_LT(range.length, 100);
    EXPECT_TRUE(view->isOutlineInSync());
    EXPECT_FALSE(view->editorOutline().isBuilding());
    EXPECT_EQ(view->editorOutline().buildGeneration(), generation);
    const auto fresh = MarkdownOutline::parsePieces(view->string(), EditorOutline::PieceLength,
                                                    [] { return false; });
    ASSERT_TRUE(fresh);
    EXPECT_EQ(*view->editorOutline().outline(), *fresh);
}

} // namespace
} // namespace quillmar
