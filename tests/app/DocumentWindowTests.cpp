/*
 * Runs the whole application against temporary note files and checks which document the window
 * ends up showing, and what follows from that for the menu, the toolbar and the right pane.
 * Settings and files are written before launch() or relaunch(), so that startup finds them.
 * Loading goes on in the background, so the tests poll with waitUntil until the pane or the
 * outline has reached the expected state, and then check the rest directly.
 */
#include "ApplicationFixture.h"
#include "app/MainMenu.h"
#include "app/MainToolbar.h"
#include "documents/DraftStore.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "sidebar/outline/LeftSidebarViewController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/FileModel.h"
#include "storage/Settings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>

namespace quillmar::test {
namespace {

using DocumentWindowTest = ApplicationFixture;

// Whether the outline lists the file, so its source has loaded.
bool outlineLists(SpaceOutline& outline, const QUrl& url) {
    const SpaceOutlineModel* model = outline.outlineModel();
    for (const QModelIndex& index : model->allIndexes()) {
        // Rows for which the model has no file are skipped.
        if (const auto file = model->file(index); file && file->url() == url) {
            return true;
        }
    }
    return false;
}

// The file the centre pane shows; empty for the draft or nothing.
QString shownPath(AppDelegate& app) {
    const auto& file = app.mainViewController().fileModel();
    return file ? file->url().toLocalFile() : QString();
}

TEST_F(DocumentWindowTest, WithNothingToReopenTheWindowStartsInAFocusedDraft) {
    launch();
    window().activateWindow();
    MainViewController& pane = app().mainViewController();
    ASSERT_NE(pane.shownNote(), nullptr);
    EXPECT_TRUE(pane.shownNote()->isDraft());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window(), hangGuardMs));
    // A widget can hold the keyboard focus only in the active window, so the activation above has
    // to come first.
    EXPECT_TRUE(waitUntil([&] { return pane.shownNote()->textView()->hasFocus(); }));
}

TEST_F(DocumentWindowTest, ARememberedNoteThatIsGoneGetsNoDraft) {
    // The sibling exists just to be seen in the outline: once it is listed, the folder has been
    // read and the missing note can be judged.
    const QUrl sibling = writeFile("Documents/Quillmar/Sibling.md", "");
    (void)defaults()->setObject(QString(Settings::Key::recentItem),
                                notesFolder() + QStringLiteral("/Gone.md"));
    launch();
    // The outline has loaded the source and reported the remembered note,
    // which the centre pane cannot read.
    ASSERT_TRUE(waitUntil([&] { return outlineLists(app().spaceOutline(), sibling); }));
    // Handles events still queued after the load, so a draft opened late would be caught by the
    // checks below.
    QCoreApplication::processEvents();
    const NoteViewController* note = app().mainViewController().shownNote();
    // Either an empty pane or a note that is no draft will do; what is ruled out is a draft taking
    // the place of the missing note.
    EXPECT_TRUE(note == nullptr || !note->isDraft());
    // The path is optional, so it is tested before it is dereferenced. No draft file may be left
    // on disk either.
    EXPECT_FALSE(DraftStore().filePath() && QFileInfo::exists(*DraftStore().filePath()));
}

TEST_F(DocumentWindowTest, ARememberedNoteReopensAndFilesHandedInWinOverIt) {
    const QUrl remembered = writeFile("Documents/Quillmar/Remembered.md", "# Remembered\n");
    const QUrl handedIn = writeFile("elsewhere/Handed.md", "# Handed in\n");
    (void)defaults()->setObject(QString(Settings::Key::recentItem), remembered.toLocalFile());
    launch();
    EXPECT_TRUE(waitUntil([&] { return shownPath(app()) == remembered.toLocalFile(); }));

    // The remembered note is still in the settings, so both candidates compete in this run.
    relaunch({handedIn});
    // The outline may still reopen the remembered note once its source has
    // loaded; the handed-in file is the one finally shown. Its text is read
    // in the background, and the pane shows its note once that is done.
    EXPECT_TRUE(waitUntil([&] {
        // The path alone could match before the outline has loaded and had its chance to reopen
        // the other note. Waiting for the listing as well puts the check after that point.
        return shownPath(app()) == handedIn.toLocalFile() &&
               app().mainViewController().shownNote() &&
               outlineLists(app().spaceOutline(), remembered);
    }));
    QCoreApplication::processEvents();
    // Compared as std::string so that a failure prints readable paths.
    EXPECT_EQ(shownPath(app()).toStdString(), handedIn.toLocalFile().toStdString());
    ASSERT_NE(app().mainViewController().shownNote(), nullptr);
    EXPECT_FALSE(app().mainViewController().shownNote()->isDraft());
}

TEST_F(DocumentWindowTest, ANoteMadeFromTheMenuTakesTypingThatReachesItsFile) {
    launch();
    MainViewController& pane = app().mainViewController();
    app().mainMenu().addNote->trigger();
    ASSERT_TRUE(waitUntil([&] { return !shownPath(app()).isEmpty(); }));
    const QString path = shownPath(app());
    EXPECT_TRUE(path.startsWith(notesFolder() + "/")) << path.toStdString();
    EXPECT_TRUE(path.endsWith(".md"));
    // The path can be set before the text has been read. Typing waits for a real note, since the
    // keys would otherwise have no editor or land in the draft's.
    ASSERT_TRUE(waitUntil([&] { return pane.shownNote() && !pane.shownNote()->isDraft(); }));

    NoteTextView* text = pane.shownNote()->textView();
    QTest::keyClicks(text, "Made from the menu");
    // The whole content is compared, so the new file must start out empty and saving must add
    // nothing, not even a final newline.
    EXPECT_TRUE(waitUntil([&] { return readFile(path) == "Made from the menu"; }));
}

TEST_F(DocumentWindowTest, DocumentCommandsFollowTheShownNoteAndRestWhileTheHubIsShown) {
    (void)defaults()->setObject(QString(Settings::Key::hideHub), false);
    const QUrl note = writeFile("elsewhere/Plan.md", "# Plan\n");
    launch();
    MainMenu& menu = app().mainMenu();
    app().openMarkdownFiles({note});
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil([&] { return pane.shownNote() && pane.isShowingNote(); }));
    // Refreshed by hand here, but not after the section switches below: selectSection has to
    // update the commands itself before it returns.
    app().validateCommands();
    EXPECT_TRUE(menu.saveDocument->isEnabled());
    EXPECT_TRUE(menu.zoomIn->isEnabled());
    EXPECT_TRUE(menu.insertMarkdownMenu()->isEnabled());
    EXPECT_TRUE(menu.toggleSecretContent->isEnabled());
    EXPECT_TRUE(app().toolbar().contains(MainToolbar::find));

    // Zooming in from the toolbar makes the note's text larger.
    NoteTextView* text = pane.shownNote()->textView();
    // Kept as a number, because the view's own font changes with the zoom.
    const double size = text->baseFont.pointSizeF();
    menu.zoomIn->trigger();
    EXPECT_GT(pane.shownNote()->textView()->baseFont.pointSizeF(), size);

    // True selects the Hub, false the notes.
    app().leftSidebarViewController().selectSection(true);
    for (QAction* action : {menu.saveDocument, menu.zoomIn, menu.zoomOut, menu.toggleSecretContent,
                            menu.navigateBack}) {
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    }
    EXPECT_FALSE(menu.insertMarkdownMenu()->isEnabled());
    app().leftSidebarViewController().selectSection(false);
    EXPECT_TRUE(menu.saveDocument->isEnabled());
}

TEST_F(DocumentWindowTest, AChatFileSetsTheRightPaneAsideAndANoteBringsItBack) {
    const QUrl chat = writeFile("Documents/Quillmar/Talk.llm", "{}");
    const QUrl note = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    launch();
    MainMenu& menu = app().mainMenu();
    ASSERT_FALSE(window().rightView()->isHidden());
    // Nothing is waited for after revealItem, so the pane and its command must have changed by the
    // time it returns.
    app().spaceOutline().revealItem(chat);
    EXPECT_TRUE(window().rightView()->isHidden());
    EXPECT_FALSE(menu.toggleSidebarRight->isEnabled());
    // Triggering the disabled command must not bring the pane back over the chat.
    menu.toggleSidebarRight->trigger();
    EXPECT_TRUE(window().rightView()->isHidden());

    app().spaceOutline().revealItem(note);
    EXPECT_FALSE(window().rightView()->isHidden());
    EXPECT_TRUE(menu.toggleSidebarRight->isEnabled());

    // A pane the person hid stays hidden after the chat.
    menu.toggleSidebarRight->trigger();
    // The pane is already hidden when the chat opens, so the return to a note must restore that
    // choice and not simply show the pane.
    app().spaceOutline().revealItem(chat);
    app().spaceOutline().revealItem(note);
    EXPECT_TRUE(window().rightView()->isHidden());

    // Quitting with a chat open keeps the pane as the person chose it.
    menu.toggleSidebarRight->trigger();
    app().spaceOutline().revealItem(chat);
    // At this point the chat hides a pane that was last switched on. If that temporary state were
    // saved as the choice, the new run would start with the pane hidden.
    relaunch();
    EXPECT_FALSE(window().rightView()->isHidden());
}

} // namespace
} // namespace quillmar::test
