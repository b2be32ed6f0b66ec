/*
 * Drives the running application with X input and checks where the keyboard and the shown note end
 * up. Two notes exist before launch, xdotool supplies the clicks and keys, and the test reads the
 * result from the outline, the search field and the note pane. Input reaches the program through
 * its event loop after the tool has ended, so a wait on visible state follows each click or key
 * and keeps the steps in order.
 */
#include "ApplicationFixture.h"
#include "WindowInput.h"
#include "Xdotool.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "platform/core/NotificationCenter.h"
#include "sidebar/outline/LeftSidebarViewController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/FileModel.h"
#include "storage/Notifications.h"

#include <QApplication>
#include <QLineEdit>

namespace quillmar::test {
namespace {

using SidebarXvfbTest = ApplicationFixture;

// A note chosen in the sidebar, the keyboard in the search field, then a
// refresh of the sidebar (as the window's activation posts) that lists a note
// another program added. Shift+Tab back into the tree and Return open the
// chosen note with the keyboard in it; the source heading stays open.
TEST_F(SidebarXvfbTest, ReturnAfterARefreshOpensTheSelectedNote) {
    const QString first = writeFile("Documents/Quillmar/First.md", "# First\n").toLocalFile();
    const QString second = writeFile("Documents/Quillmar/Second.md", "# Second\n").toLocalFile();
    launch();
    SpaceOutline& outline = app().spaceOutline();
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil([&] { return shownOutlineRow(outline, first).isValid(); }));
    ASSERT_TRUE(giveKeyboardTo(outline));
    const QString id = QString::number(window().winId());
    // False while no note is shown or the shown one has no file model, so it can be polled during
    // a switch.
    const auto shows = [&](const QString& path) {
        const NoteViewController* note = pane.shownNote();
        return note && note->fileModel() && note->fileModel()->url().toLocalFile() == path;
    };
    // visualRect() is in viewport coordinates and xdotool's --window takes a point relative to the
    // window, so the centre is mapped first.
    const QPoint row = outline.viewport()->mapTo(
        &window(), outline.visualRect(shownOutlineRow(outline, second)).center());
    ASSERT_TRUE(xdotool({"mousemove", "--window", id, QString::number(row.x()),
                         QString::number(row.y()), "click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return shows(second); }));
    // The click shows the note but leaves the keyboard in the tree; moving it is Return's part
    // below.
    ASSERT_EQ(QApplication::focusWidget(), &outline);
    QLineEdit* field = app().leftSidebarViewController().searchField();
    const QPoint inField = field->mapTo(&window(), field->rect().center());
    ASSERT_TRUE(xdotool({"mousemove", "--window", id, QString::number(inField.x()),
                         QString::number(inField.y()), "click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }));

    const QString added = writeFile("Documents/Quillmar/Added.md", "").toLocalFile();
    NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated));
    // The new row proves that the refresh has been applied before Shift+Tab is sent.
    ASSERT_TRUE(waitUntil([&] { return shownOutlineRow(outline, added).isValid(); }));
    ASSERT_TRUE(xdotool({"key", "--window", id, "shift+Tab"}));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &outline; }));

    ASSERT_TRUE(xdotool({"key", "--window", id, "Return"}));
    const QModelIndex source = outline.outlineModel()->sectionIndex("default_icloud");
    const auto inNote = [&] {
        return shows(second) && QApplication::focusWidget() == pane.shownNote()->textView();
    };
    // Waiting for either outcome lets a Return that collapses the heading end the wait at once and
    // fail in the two checks below.
    ASSERT_TRUE(waitUntil([&] { return inNote() || !outline.isExpanded(source); }));
    EXPECT_TRUE(inNote());
    EXPECT_TRUE(outline.isExpanded(source));
}

} // namespace
} // namespace quillmar::test
