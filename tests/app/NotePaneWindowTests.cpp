#include "ApplicationFixture.h"
#include "WindowInput.h"
#include "app/MainMenu.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "markdown/MessageAttachment.h"
#include "platform/text/LayoutManager.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "sidebar/views/ContentFindController.h"
#include "sidebar/views/FindToolbarView.h"
#include "storage/FileModel.h"
#include "theme/EdgeFadeContainerView.h"

#include <QFile>
#include <QFontMetricsF>
#include <QTest>

namespace quillmar::test {
namespace {

QModelIndex rowOf(const SpaceOutline& outline, const QUrl& url) {
    const SpaceOutlineModel* model = outline.outlineModel();
    for (const QModelIndex& index : model->allIndexes()) {
        if (const auto file = model->file(index); file && file->url() == url) {
            return index;
        }
    }
    return {};
}

class NotePaneWindowTest : public ApplicationFixture {
protected:
    // Clicks the note's row in the sidebar; the editor once it shows the
    // note's text, none when it does not.
    NoteTextView* clickNoteInOutline(const QUrl& note, const QByteArray& text) {
        auto& outline = app().spaceOutline();
        if (!waitUntil([&] { return rowOf(outline, note).isValid(); }))
            return nullptr;
        QTest::mouseClick(outline.viewport(), Qt::LeftButton, {},
                          outline.visualRect(rowOf(outline, note)).center());
        MainViewController& pane = app().mainViewController();
        const bool shown = waitUntil(
            [&] { return pane.shownNote() && pane.shownNote()->textView()->string() == text; });
        return shown ? pane.shownNote()->textView() : nullptr;
    }
};

// A person clicks a note in the sidebar, clicks into the text and types: the
// note is shown in the centre pane and the typing reaches the file.
TEST_F(NotePaneWindowTest, ClickingANoteInTheOutlineShowsItReadyToType) {
    const QUrl note = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    launch();
    MainViewController& pane = app().mainViewController();
    // Nothing to reopen: the pane starts with the draft.
    ASSERT_NE(pane.shownNote(), nullptr);
    EXPECT_TRUE(pane.shownNote()->isDraft());

    auto& outline = app().spaceOutline();
    ASSERT_TRUE(waitUntil([&] { return rowOf(outline, note).isValid(); }));
    const QModelIndex row = rowOf(outline, note);
    outline.scrollTo(row);
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.visualRect(row).center());

    ASSERT_TRUE(waitUntil([&] {
        return pane.shownNote() && !pane.shownNote()->isDraft() &&
               pane.shownNote()->textView()->string() == "# Plan\n";
    }));
    NoteTextView* text = pane.shownNote()->textView();
    EXPECT_TRUE(text->isVisible());
    EXPECT_TRUE(text->isEditable());
    // The first line lies whole below the fade over the pane's top edge.
    const QRectF firstLine = text->layoutManager()->lineFragmentRectForGlyphAtIndex(0).translated(
        text->textContainerOrigin() - text->documentVisibleRect().topLeft());
    const QWidget* fade = pane.shownNote()->topFadeView();
    ASSERT_TRUE(fade && fade->isVisible());
    EXPECT_GE(text->viewport()->mapTo(fade->parentWidget(), firstLine.topLeft()).y(),
              fade->geometry().bottom());

    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(200, 10));
    text->setSelectedRange(Range(text->string().size(), 0));
    QTest::keyClicks(text, "Go");
    // The save comes after the pane's own delay.
    EXPECT_TRUE(waitUntil([&] { return readFile(note) == "# Plan\nGo"; }));
}

TEST_F(NotePaneWindowTest, QuittingWritesAPendingEdit) {
    const QUrl note = writeFile("Documents/Quillmar/Plan.md", "");
    launch();
    auto& outline = app().spaceOutline();
    ASSERT_TRUE(waitUntil([&] { return rowOf(outline, note).isValid(); }));
    const QModelIndex row = rowOf(outline, note);
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.visualRect(row).center());
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil([&] { return pane.shownNote() && !pane.shownNote()->isDraft(); }));
    NoteTextView* text = pane.shownNote()->textView();
    text->setFocus();
    QTest::keyClicks(text, "unsaved");
    quit();
    EXPECT_EQ(readFile(note), "unsaved");
}

// The heading block whose line ends with title, with its folded state.
std::optional<MDHeaderBlock> headerBlock(NoteTextView& text, const QString& title) {
    for (const MDHeaderBlock& block : text.headerBlocks({Range(0, text.string().size())})) {
        if (text.string().mid(block.lineRange.location, block.lineRange.length).endsWith(title)) {
            return block;
        }
    }
    return std::nullopt;
}

// What a click on a heading's fold toggle does.
void toggleFold(NoteTextView& text, const MDHeaderBlock& block) {
    text.toggleHeaderFold(std::make_shared<MessageAttachment>(
        block.lineRange, MessageAttachmentType::header, MDToken(), block));
}

// The editor in the running window: keys type and undo, a heading folds to
// one line, and the fold is there again when the next launch reopens the note.
TEST_F(NotePaneWindowTest, TypingUndoingAndFoldingInTheOpenNoteLastAcrossARelaunch) {
    const QByteArray original = "# Plan\nfirst step\nsecond step\n# Later\nsomeday\n";
    const QUrl note = writeFile("Documents/Quillmar/Plan.md", original);
    launch();
    NoteTextView* text = clickNoteInOutline(note, original);
    ASSERT_TRUE(text);
    text->setFocus();
    const std::int64_t stepEnd = text->string().indexOf(u"second step") + 11;
    text->setSelectedRange(Range(stepEnd, 0));

    QTest::keyClicks(text, "!!");
    EXPECT_EQ(text->string(), "# Plan\nfirst step\nsecond step!!\n# Later\nsomeday\n");
    QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text->string(), original);
    // The Edit menu's items act on the editor as their keys do.
    app().mainMenu().redo->trigger();
    EXPECT_EQ(text->string(), "# Plan\nfirst step\nsecond step!!\n# Later\nsomeday\n");
    app().mainMenu().undo->trigger();
    EXPECT_EQ(text->string(), original);
    QTest::keyClicks(text, ".");
    const QByteArray edited = "# Plan\nfirst step\nsecond step.\n# Later\nsomeday\n";
    EXPECT_TRUE(waitUntil([&] { return readFile(note) == edited; }));

    const auto plan = headerBlock(*text, "Plan");
    ASSERT_TRUE(plan && !plan->bodyRange.isEmpty());
    toggleFold(*text, *plan);
    ASSERT_TRUE(headerBlock(*text, "Plan")->isCollapsed);
    LayoutManager& layout = *text->layoutManager();
    layout.ensureLayoutForCharacterRange(Range(0, text->string().size()));
    const QRectF body = layout.lineFragmentRectForGlyphAtIndex(plan->bodyRange.location);
    EXPECT_EQ(layout.lineFragmentRectForGlyphAtIndex(plan->bodyRange.end() - 1), body);
    EXPECT_LE(body.height(), QFontMetricsF(text->baseFont).height());
    EXPECT_FALSE(headerBlock(*text, "Later")->isCollapsed);

    relaunch();
    MainViewController& reopened = app().mainViewController();
    ASSERT_TRUE(waitUntil([&] {
        return reopened.shownNote() && reopened.shownNote()->textView()->string() == edited;
    }));
    NoteTextView& again = *reopened.shownNote()->textView();
    ASSERT_TRUE(waitUntil([&] {
        const auto block = headerBlock(again, "Plan");
        return block && block->isCollapsed;
    }));
    EXPECT_FALSE(headerBlock(again, "Later")->isCollapsed);
}

// Replace All is one change of the note: the editor takes it whole, a fold
// between the matches stays folded, and one Undo takes every replacement back
// in one change, as it was made.
TEST_F(NotePaneWindowTest, ReplaceAllIsOneChangeThatOneUndoTakesBack) {
    QByteArray original = "# Pets\n";
    for (int line = 0; line < 40; ++line) {
        original += "cat and dog\n";
    }
    original += "# Quiet\nno pets here\n# More\ncat\n";
    const QUrl note = writeFile("Documents/Quillmar/Pets.md", original);
    launch();
    NoteTextView* text = clickNoteInOutline(note, original);
    ASSERT_TRUE(text);
    MainViewController& pane = app().mainViewController();
    const auto quiet = headerBlock(*text, "Quiet");
    ASSERT_TRUE(quiet);
    toggleFold(*text, *quiet);
    ASSERT_TRUE(headerBlock(*text, "Quiet")->isCollapsed);
    text->setFocus();

    QTest::keyClick(text, Qt::Key_H, Qt::ControlModifier);
    ContentFindController* find = pane.findController();
    ASSERT_TRUE(
        waitUntil([&] { return find->replaceField() && find->replaceField()->isVisible(); }));
    // The field starts with the last text searched for: it is typed over.
    QTest::keyClick(find->findView()->field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(find->findView()->field(), "cat");
    QTest::keyClicks(find->replaceField(), "cow");
    int changes = 0;
    QObject::connect(text, &TextView::textDidChange, text, [&changes] { ++changes; });
    QTest::keyClick(find->replaceField(), Qt::Key_Return, Qt::AltModifier);
    const QString replaced = QString::fromUtf8(original).replace("cat", "cow");
    EXPECT_EQ(text->string(), replaced);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(headerBlock(*text, "Quiet")->isCollapsed);

    changes = 0;
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text->string(), QString::fromUtf8(original));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(headerBlock(*text, "Quiet")->isCollapsed);
}

// A long note (1.5 MB of headings, paragraphs and lists) opens with only
// what it shows laid out; the rest has estimated heights. Moving the caret
// far into it, to the end with Ctrl+End or to a word found with Ctrl+F,
// shows the caret, also once the view has drawn what it then shows.
TEST_F(NotePaneWindowTest, MovingFarIntoAFreshLongNoteShowsTheCaret) {
    QByteArray markdown;
    for (int block = 0; markdown.size() < 1'500'000; ++block) {
        markdown += "## Section " + QByteArray::number(block) + "\n\n";
        for (int word = 0; word < 40 + block % 90; ++word)
            markdown += "word" + QByteArray::number(word) + " **bold** ";
        markdown += "\n\n- item one\n- item two with `code`\n\n";
        if (block == 700)
            markdown += "The needle.\n\n";
    }
    markdown += "The last line.\n";
    const QUrl note = writeFile("Documents/Quillmar/Long.md", markdown);
    launch({note});
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil(
        [&] { return pane.shownNote() && pane.shownNote()->textView()->string() == markdown; },
        30000));
    NoteTextView* text = pane.shownNote()->textView();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    text->setFocus();
    const auto caretIsShown = [&] {
        text->viewport()->repaint();
        const QRectF caret = textRect(text, Range(text->selectedRange().end(), 0));
        return caret.top() >= 0 && caret.bottom() <= text->viewport()->height();
    };

    QTest::keyClick(window().windowHandle(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(text->selectedRange().location, markdown.size());
    EXPECT_TRUE(caretIsShown());

    QTest::keyClick(window().windowHandle(), Qt::Key_F, Qt::ControlModifier);
    ContentFindController* find = pane.findController();
    ASSERT_TRUE(waitUntil([&] { return find->findView()->field()->isVisible(); }));
    QTest::keyClicks(find->findView()->field(), "needle");
    QTest::keyClick(find->findView()->field(), Qt::Key_Return);
    ASSERT_TRUE(
        waitUntil([&] { return text->selectedRange().location == markdown.indexOf("needle"); }));
    EXPECT_TRUE(caretIsShown());
}

} // namespace
} // namespace quillmar::test
