// The right sidebar in the running application: the note assistant follows
// the note or board chosen in the sources outline and gives way to a line
// saying what to open for anything else.
#include "KanbanBoardWindowSupport.h"
#include "app/RightSidebarViewController.h"
#include "assistant/ChatModel.h"
#include "assistant/NoteAssistantHistoryStore.h"
#include "chat/ChatViewController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTest>

namespace quillmar::test {
namespace {

TEST(RightSidebarSupport, NotesAndBoardPackagesAreSupported) {
    TemporaryFolder folder;
    // These two folders are all that exists on disk. Missing.md therefore expects true with no
    // file behind it, Gone.kanban expects false for want of its package folder, and Folder.md
    // expects false because a folder bears the name.
    ASSERT_TRUE(QDir().mkpath(folder.filePath("Plan.kanban")));
    ASSERT_TRUE(QDir().mkpath(folder.filePath("Folder.md")));
    struct Row {
        const char* name;
        bool supported;
    } rows[] = {
        {"Note.md", true},      {"Upper.MD", true},   {"Missing.md", true}, {"Plan.kanban", true},
        {"Gone.kanban", false}, {"Folder.md", false}, {"Talk.llm", false},  {"Picture.png", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(
            RightSidebarViewController::isSupported(QUrl::fromLocalFile(folder.filePath(row.name))),
            row.supported);
    }
    // No URL at all, as after a cleared selection, counts as unsupported.
    EXPECT_FALSE(RightSidebarViewController::isSupported(std::nullopt));
}

// Drives the sidebar through real clicks in the outline and polls for the outcome. The helpers
// return void, so a failed ASSERT ends the helper alone and the test body carries on.
class RightSidebarWindowTest : public KanbanBoardWindowTest {
protected:
    // Clicks the row of the file or folder at url in the sources outline.
    void clickRow(const QUrl& url) {
        SpaceOutline& outline = app().spaceOutline();
        QModelIndex row;
        ASSERT_TRUE(waitUntil([&] {
            for (const QModelIndex& index : outline.outlineModel()->allIndexes()) {
                const auto file = outline.outlineModel()->file(index);
                const auto folder = outline.outlineModel()->folder(index);
                // A row holds a file or a folder, so both are tried. The URLs must be equal
                // exactly, down to a trailing slash.
                if ((file && file->url() == url) || (folder && folder->url() == url))
                    row = index;
            }
            return row.isValid();
        }));
        // Scrolling comes first because visualRect is relative to the viewport: for a row out of
        // view its centre would lie outside, and the click would miss.
        outline.scrollTo(row);
        QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.visualRect(row).center());
    }

    RightSidebarViewController& sidebar() const { return app().rightSidebarViewController(); }
    ChatViewController& assistant() const { return sidebar().noteAssistant(); }

    void expectBoundTo(const QUrl& url) {
        // The binding is what gets polled; the checks after it run once, so the views must already
        // have switched when the URL changes.
        ASSERT_TRUE(waitUntil([&] { return assistant().noteAssistantFileURL() == url; }));
        EXPECT_TRUE(assistant().view()->isVisibleTo(rightPane()));
        EXPECT_FALSE(sidebar().emptyStateLabel()->isVisibleTo(rightPane()));
        EXPECT_TRUE(assistant().inputTextView()->isEditable());
    }
    void expectEmptyState() {
        // Holds at once if nothing is bound yet, as right after launch; following a bound note it
        // waits for the unbinding.
        ASSERT_TRUE(waitUntil([&] { return !assistant().noteAssistantFileURL(); }));
        EXPECT_FALSE(assistant().view()->isVisibleTo(rightPane()));
        EXPECT_TRUE(sidebar().emptyStateLabel()->isVisibleTo(rightPane()));
        EXPECT_EQ(sidebar().emptyStateLabel()->text(),
                  "Open a note or kanban board to use the assistant.");
        EXPECT_FALSE(assistant().inputTextView()->isEditable());
    }
};

TEST_F(RightSidebarWindowTest, TheAssistantFollowsNotesAndBoardsAndShowsTheEmptyStateElse) {
    const QUrl plan = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    const QUrl upper = writeFile("Documents/Quillmar/Upper.MD", "# Upper\n");
    const QUrl talk = writeFile("Documents/Quillmar/Talk.llm", "{}");
    // Turns the URL of Folder.md/Inside.md into that of Folder.md: RemoveFilename leaves the slash
    // at the end, and StripTrailingSlash drops it so that clickRow can match the row.
    const QUrl folder = writeFile("Documents/Quillmar/Folder.md/Inside.md", "inside\n")
                            .adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
    const QUrl board = writeBoard("Roadmap", {{"card"}});
    launch();
    expectEmptyState();

    clickRow(plan);
    expectBoundTo(plan);
    auto message = MessageModel::make(QStringLiteral("user"), QStringLiteral("About the plan"),
                                      QStringLiteral("text"), {}, true);
    // Put straight into the model, so the conversation has one message to track without typing
    // into the input.
    assistant().chatModel()->messages.append(message);
    // Choosing the same note again keeps its conversation.
    clickRow(plan);
    EXPECT_EQ(assistant().chatModel()->messages.size(), 1);

    // A chat file: the pane gives way, and the note's chat goes to its history.
    clickRow(talk);
    expectEmptyState();
    // The sidebar keeps the chosen URL even where the assistant has no file bound to it.
    EXPECT_EQ(sidebar().currentURL(), talk);
    EXPECT_EQ(NoteAssistantHistoryStore::shared()->loadActiveChat(plan)->messages.size(), 1);

    clickRow(upper);
    expectBoundTo(upper);
    // The plan's message must not carry over to another note.
    EXPECT_TRUE(assistant().chatModel()->messages.isEmpty());

    // The name ends in .md, yet a folder is no note.
    clickRow(folder);
    expectEmptyState();

    clickRow(board);
    expectBoundTo(board);

    // Back to the note: its conversation is shown again.
    clickRow(plan);
    expectBoundTo(plan);
    // The one message has outlasted the visits to the chat file, the other note, the folder and
    // the board.
    EXPECT_EQ(assistant().chatModel()->messages.size(), 1);

    // A cleared selection unbinds the assistant.
    app().spaceOutline().selectionModel()->clearSelection();
    expectEmptyState();
    // Unlike with the chat file, no URL is left here, since nothing is selected.
    EXPECT_EQ(sidebar().currentURL(), std::nullopt);
}

} // namespace
} // namespace quillmar::test
