#include "ApplicationFixture.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/FileModel.h"

#include <QFile>
#include <QTest>

namespace quillmar::test {
namespace {

using NotePaneWindowTest = ApplicationFixture;

QModelIndex rowOf(const SpaceOutline& outline, const QUrl& url) {
    const SpaceOutlineModel* model = outline.outlineModel();
    for (const QModelIndex& index : model->allIndexes()) {
        if (const auto file = model->file(index); file && file->url() == url) {
            return index;
        }
    }
    return {};
}

QByteArray readFile(const QUrl& url) {
    QFile file(url.toLocalFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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

    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(200, 10));
    text->setSelectedRange(Range(text->string().size(), 0));
    QTest::keyClicks(text, "Go");
    // The save comes after the pane's own delay.
    EXPECT_TRUE(waitUntil([&] { return readFile(note) == "# Plan\nGo"; }, 10000));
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

} // namespace
} // namespace quillmar::test
