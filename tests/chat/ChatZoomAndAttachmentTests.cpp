// The chat pane's zoom, which is the note font size that notes share, and
// the files attached through its context button.
#include "ChatPaneFixture.h"
#include "chat/ChatTableView.h"
#include "chat/MessageSystemTextView.h"
#include "chat/MessageUserTextView.h"
#include "chat/RowChatAttachmentCell.h"
#include "chat/RowChatSystemCell.h"
#include "platform/core/BackgroundFileWriter.h"
#include "platform/core/UserDefaults.h"
#include "storage/Settings.h"

#include <QFile>
#include <QLabel>

namespace quillmar::test {
namespace {

using ChatZoomTest = ChatPaneFixture;

// Each case stores a start size, opens a chat and zooms one step. From 13 a step gives 14 or 12
// and is written. At 34 zooming in, and at 9 zooming out, leave the size alone and write nothing,
// so canZoomIn or canZoomOut must already be false there.
TEST_F(ChatZoomTest, ZoomChangesTheSharedNoteFontSizeWithinItsLimits) {
    struct Case {
        double start;
        bool zoomIn;
        double expected;
        bool writes;
    };
    for (const Case& test : {Case{13, true, 14, true}, Case{13, false, 12, true},
                             Case{34, true, 34, false}, Case{9, false, 9, false}}) {
        SCOPED_TRACE(test.start);
        ASSERT_TRUE(
            UserDefaults::standard()->setObject(Settings::Key::noteBaseFontSize, test.start));
        openChat(writeChat("Zoom.llm", {{"user", "Question"}, {"system", "**Answer**"}}));
        EXPECT_EQ(test.zoomIn ? pane->canZoomIn() : pane->canZoomOut(), test.writes);
        // A write shows as the defaults file coming back.
        const QString defaultsFile = UserDefaults::standard()->filePath();
        // The start size stored above may still be waiting to be written. Flushing it first means
        // the file exists to be removed, and that a late write can't bring it back and pass for
        // one made by the zoom.
        BackgroundFileWriter::shared().flush();
        ASSERT_TRUE(QFile::remove(defaultsFile));
        test.zoomIn ? pane->zoomIn() : pane->zoomOut();
        // Waits for the zoom's own write, so that a missing file means nothing was written, not
        // that the write is still to come.
        BackgroundFileWriter::shared().flush();
        EXPECT_EQ(QFile::exists(defaultsFile), test.writes);
        EXPECT_EQ(Settings::noteBaseFontSize(), test.expected);
        // Row 1 is the answer and row 0 the question. Both must take the new size while the chat
        // stays open, and the answer must still show as markdown afterwards.
        auto* answer = dynamic_cast<RowChatSystemCell*>(pane->chatTableView()->cellAt(1));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->systemTextView()->baseFont.pointSizeF(), test.expected);
        EXPECT_TRUE(answer->systemTextView()->renderedAsMarkdown());
        EXPECT_EQ(pane->chatTableView()->cellAt(0)->textView()->baseFont.pointSizeF(),
                  test.expected);
    }
}

using ChatAttachmentTest = ChatPaneFixture;

TEST_F(ChatAttachmentTest, AttachedFilesBecomeFileRowsInOrderAndAGoneFileShowsAsMissing) {
    const QUrl url = writeChat("Files.llm", {{"user", "Hello"}});
    openChat(url);
    QFile saved(url.toLocalFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();

    QList<QUrl> files;
    // The names are out of alphabetical order, so rows sorted by name would fail the checks below.
    for (const QString name : {"c.txt", "a.txt", "b.txt"}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
        files.append(QUrl::fromLocalFile(file.fileName()));
    }
    pane->appendAttachments(files);
    // The one message already there plus three files makes four rows, which puts files[index] at
    // row index + 1.
    ASSERT_EQ(pane->chatTableView()->numberOfRows(), 4);
    for (int index = 0; index < 3; ++index) {
        auto* row = dynamic_cast<RowChatAttachmentCell*>(pane->chatTableView()->cellAt(index + 1));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->userTextView()->string(), files[index].toLocalFile());
        // isVisibleTo asks whether the label would show if the row did, so the result doesn't
        // depend on the row being on screen.
        EXPECT_FALSE(row->missingLabel()->isVisibleTo(row));
        EXPECT_EQ(chat().messages[index + 1]->kind, "file");
    }
    // Nothing is sent or saved until the next send.
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), before);
    saved.close();

    // Saved and opened again after the first file went away.
    pane->saveChat(chat());
    // files[0] is c.txt, at row 1. The file at row 2 stays on disk, which shows that each row is
    // judged by its own file.
    ASSERT_TRUE(QFile::remove(files[0].toLocalFile()));
    openChat(url);
    auto* gone = dynamic_cast<RowChatAttachmentCell*>(pane->chatTableView()->cellAt(1));
    auto* present = dynamic_cast<RowChatAttachmentCell*>(pane->chatTableView()->cellAt(2));
    ASSERT_TRUE(gone && present);
    EXPECT_TRUE(gone->missingLabel()->isVisibleTo(gone));
    EXPECT_FALSE(present->missingLabel()->isVisibleTo(present));
}

} // namespace
} // namespace quillmar::test
