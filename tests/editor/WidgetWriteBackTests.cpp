/*
 * Checks that actions on embedded widgets become edits of the Markdown source, with carets and
 * undo kept right. An action finds its attachment, rewrites that stretch of the text and then
 * shifts the selections by the change in length. The first two tests cover the pure helpers for
 * this, the selection arithmetic and the search for a checkbox's state character. The others
 * toggle checkboxes, edit a table and rewrite an image through the view, and read the resulting
 * source back.
 */
#include "NoteEditorFixture.h"
#include "storage/Settings.h"
#include "widgets/MDCheckboxViewController.h"

#include <QTest>

namespace quillmar::test {

namespace {

class WidgetWriteBack : public NoteEditorFixture {
protected:
    // Decides whether a checked item stays where it is or moves to the top or bottom of its list.
    // The tests that toggle a box set it first, so their result does not hang on a value left by
    // another test.
    void setPlacement(const QString& raw) {
        (void)UserDefaults::standard()->setObject(
            QStringLiteral("markdown_checklist_checked_placement"), raw);
    }
    // Gives null when the note has no attachment of the type. Null entries in the list are
    // skipped.
    MessageAttachmentPointer firstOf(MessageAttachmentType type) const {
        for (const MessageAttachmentPointer& attachment : view->attachments)
            if (attachment && attachment->type() == type)
                return attachment;
        return nullptr;
    }
    // The frame is in document coordinates, while mouse events need viewport coordinates, so the
    // scroll offset is taken off. Ask again after an edit or a scroll, since the point is only
    // right for the present layout.
    QPoint viewportPoint(QWidget* widget) const {
        return (view->subviewFrame(widget).center() - view->documentVisibleRect().topLeft())
            .toPoint();
    }
};

} // namespace

// A selection that starts in the replaced range, or is empty at its edge, becomes a caret after
// the new text, here at 4 + 3 = 7. One that spans the range grows by the delta: (2, 6) ended at 8
// and now ends at 9, which gives length 7.
TEST(AdjustedSelections, MovesKeepsOrCollapsesEachSelectionAndNeverPassesTheEnd) {
    struct Case {
        Range selection;
        Range expected;
    };
    // "0123456789" with (4, 2) replaced by "abc": delta 1, new length 11.
    const Case cases[] = {
        {Range(8, 1), Range(9, 1)}, // after the range: moves
        {Range(1, 2), Range(1, 2)}, // before it: stays
        {Range(4, 0), Range(7, 0)}, // at its start: after the new text
        {Range(5, 3), Range(7, 0)}, // inside it
        {Range(6, 0), Range(7, 0)}, // at its end
        {Range(2, 6), Range(2, 7)}, // across it: the end moves with the text
        {Range(2, 3), Range(2, 3)}, // ending inside it: stays within the new text
    };
    // Each selection is passed alone, so a failure points to one rule and is not mixed up with its
    // neighbours.
    for (const Case& item : cases)
        EXPECT_EQ(NoteTextView::adjustedSelections({item.selection}, Range(4, 2), 3, 11),
                  QList<Range>{item.expected})
            << item.selection.location << "," << item.selection.length;
    // A selection over a removed tail ends at the new end of the text.
    EXPECT_EQ(NoteTextView::adjustedSelections({Range(0, 10)}, Range(5, 5), 0, 5),
              QList<Range>{Range(0, 5)});
}

// The second argument is where the text starts in the note and is added to the result: in "- [ ]"
// the state character is at offset 3, so 10 + 3 = 13. No character, two characters or a missing
// opening bracket give nothing.
TEST(CheckboxStateRange, OnlyOneCharacterBetweenTheBracketsToggles) {
    EXPECT_EQ(NoteTextView::checkboxStateRange(QStringLiteral("- [ ]"), 10), Range(13, 1));
    EXPECT_EQ(NoteTextView::checkboxStateRange(QStringLiteral("[X]"), 0), Range(1, 1));
    EXPECT_EQ(NoteTextView::checkboxStateRange(QStringLiteral("[]"), 0), std::nullopt);
    EXPECT_EQ(NoteTextView::checkboxStateRange(QStringLiteral("[xx]"), 0), std::nullopt);
    EXPECT_EQ(NoteTextView::checkboxStateRange(QStringLiteral("x]"), 0), std::nullopt);
}

TEST_F(WidgetWriteBack, ACheckboxClickIsOneUndoableEditInPlaceOrReordered) {
    setPlacement(QStringLiteral("doNotMove"));
    const QString note = QStringLiteral("- [X] done\n- [ ] buy milk\n");
    view->setContent(note);
    select(note.size());
    // Index 3 is the character between the brackets of the first line. An uppercase X counts as
    // checked, so the toggle clears it.
    view->toggleCheckbox(view->checkboxAttachment(3));
    EXPECT_EQ(text(), QStringLiteral("- [ ] done\n- [ ] buy milk\n"));
    // The mark is replaced by one of the same length, so the caret at the end stays put.
    EXPECT_EQ(view->selectedRange(), Range(note.size(), 0));
    view->toggleCheckbox(view->checkboxAttachment(text().indexOf(QStringLiteral("[ ] buy")) + 1));
    EXPECT_EQ(text(), QStringLiteral("- [ ] done\n- [x] buy milk\n"));
    view->undoManager()->undo();
    // Two toggles take exactly two undos, and the second one brings back the uppercase X as it was
    // written.
    view->undoManager()->undo();
    EXPECT_EQ(text(), note);

    setPlacement(QStringLiteral("top"));
    view->setContent(QStringLiteral("- [ ] a\n- [ ] b\n"));
    select(text().size());
    // "b" is at 14, so 14 - 3 = 11 is the state character of the second line.
    view->toggleCheckbox(view->checkboxAttachment(text().indexOf(QStringLiteral("b")) - 3));
    EXPECT_EQ(text(), QStringLiteral("- [x] b\n- [ ] a\n"));
    // Checking the item and moving its line form one undo step, so a single undo reverts both.
    view->undoManager()->undo();
    EXPECT_EQ(text(), QStringLiteral("- [ ] a\n- [ ] b\n"));

    setPlacement(QStringLiteral("bottom"));
    view->setContent(QStringLiteral("- [ ] a\n- [ ] b\n"));
    select(text().size());
    view->toggleCheckbox(view->checkboxAttachment(3));
    EXPECT_EQ(text(), QStringLiteral("- [ ] b\n- [x] a\n"));
}

TEST_F(WidgetWriteBack, PressAndReleaseOnTheBoxTogglesWhileDraggingOffOrModifiersDoNot) {
    setPlacement(QStringLiteral("doNotMove"));
    view->setContent(QStringLiteral("- [ ] task\n\nother line\n"));
    select(text().size());
    ASSERT_EQ(view->checkboxViews.size(), 1);
    QWidget* box = view->checkboxViews.first()->view();
    const QPoint onBox = viewportPoint(box);
    const QPoint elsewhere = onBox + QPoint(200, 40);

    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, onBox);
    // The button is let go away from the box, so the press alone must not have changed the text.
    QTest::mouseMove(view->viewport(), elsewhere);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, elsewhere);
    EXPECT_EQ(text(), QStringLiteral("- [ ] task\n\nother line\n"));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, onBox);
    EXPECT_EQ(text(), QStringLiteral("- [ ] task\n\nother line\n"));

    // The text is unchanged so far, so the point computed at the start still lies on the box.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onBox);
    EXPECT_EQ(text(), QStringLiteral("- [x] task\n\nother line\n"));
    ASSERT_EQ(view->checkboxViews.size(), 1);
    // The widget shown after the edit must carry the new state too, not just the source.
    EXPECT_TRUE(MDCheckboxViewController::isChecked(*view->checkboxViews.first()->attachment()));
    view->undoManager()->undo();
    EXPECT_EQ(text(), QStringLiteral("- [ ] task\n\nother line\n"));
}

TEST_F(WidgetWriteBack, ACheckboxBelowTheCaretFollowsTypingAboveItAndTogglesItsOwnLine) {
    setPlacement(QStringLiteral("doNotMove"));
    view->setContent(QStringLiteral("Title\n\n- [ ] task\n"));
    select(5);
    ASSERT_EQ(view->checkboxViews.size(), 1);
    MDCheckboxViewController* box = view->checkboxViews.first();
    // Enough keystrokes for the moved attachments to catch up a few times.
    for (int typed = 0; typed < 300; ++typed)
        view->insertText(QStringLiteral("x"));
    ASSERT_EQ(view->checkboxViews.size(), 1);
    EXPECT_EQ(view->checkboxViews.first(), box) << "the widget moved with its text";
    // The point is computed only now because the typing may have moved the box. The state
    // character has gone from 10 to 310, and an offset kept from before the typing would hit the
    // wrong text.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, viewportPoint(box->view()));
    EXPECT_EQ(text(),
              QStringLiteral("Title") + QString(300, u'x') + QStringLiteral("\n\n- [x] task\n"));
}

TEST_F(WidgetWriteBack, TableEditsWriteBackAndKeepTheCaretsInPlace) {
    const QString table = QStringLiteral("| a | b |\n| --- | --- |\n| 1 | 2 |\n");
    view->setContent(QStringLiteral("x\n\n") + table + QStringLiteral("\nafter"));
    const std::int64_t location = firstOf(MessageAttachmentType::table)->range().location;
    select(text().size());
    const std::int64_t before = text().size();
    view->insertTableRow(location, 1);
    // The note had 2 + 3 + 1 = 6 newlines, and the new row adds one.
    EXPECT_EQ(text().count(QLatin1Char('\n')), 7);
    // The sum comes to the new text length: the caret was at the end and has to move along with
    // it.
    EXPECT_EQ(view->selectedRange().location, before + (text().size() - before));

    // A cell that changed in the source meanwhile is not written.
    view->updateTableCell(location, 2, 0, QStringLiteral("stale"), QStringLiteral("new"));
    EXPECT_FALSE(text().contains(QStringLiteral("new")));
    view->updateTableCell(location, 2, 0, QStringLiteral("1"), QStringLiteral("one"));
    EXPECT_TRUE(text().contains(QStringLiteral("| one |")));

    // Filled in by deleteTable with the place where the caret belongs, which is where the table
    // began.
    std::optional<std::int64_t> caret;
    view->deleteTable(location, caret);
    ASSERT_TRUE(caret);
    EXPECT_EQ(*caret, location);
    EXPECT_FALSE(text().contains(QLatin1Char('|')));
    view->undoManager()->undo();
    // One undo restores the table with the earlier cell edit still in it, so the deletion is a
    // step of its own.
    EXPECT_TRUE(text().contains(QStringLiteral("| one |")));
}

TEST_F(WidgetWriteBack, MediaRewritesKeepAlignmentAndDeletingMovesCaretsBack) {
    view->setContent(QStringLiteral("![cat](media/cat.png)\ntail"));
    select(text().size());
    const MessageAttachmentPointer image = firstOf(MessageAttachmentType::media);
    ASSERT_TRUE(image);
    // The width is written as a whole number, so 240.4 becomes 240.
    EXPECT_TRUE(view->setMediaWidth(240.4, image));
    EXPECT_EQ(text(), QStringLiteral("![cat|240](media/cat.png)\ntail"));
    // The stale attachment is still found through the text.
    EXPECT_TRUE(view->setMediaAlignment(MDMediaAlignment::center, image));
    // The alignment goes in front of the width, and the width set before is kept.
    EXPECT_EQ(text(), QStringLiteral("![cat|center|240](media/cat.png)\ntail"));
    EXPECT_TRUE(view->replaceMediaPath(QStringLiteral("media/dog.png"), image));
    EXPECT_EQ(text(), QStringLiteral("![cat|center|240](media/dog.png)\ntail"));

    const MessageAttachmentPointer current = view->mediaAttachment(image);
    ASSERT_TRUE(current);
    // The first caret is inside the image's source, so it must fall back to 0 when that source is
    // removed. The second one is behind it.
    view->setSelectedRanges(std::vector<Range>{Range(5, 0), Range(text().size(), 0)});
    EXPECT_TRUE(view->replaceAttachmentText(current, QString()));
    EXPECT_EQ(text(), QStringLiteral("\ntail"));
    EXPECT_EQ(view->selectedRanges().front(), Range(0, 0));
}

} // namespace quillmar::test
