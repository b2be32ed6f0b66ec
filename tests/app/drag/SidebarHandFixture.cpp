/*
 * Drives the outline of a running application through xdotool-backed input and reads the result
 * back from its widgets and controllers. Paths tie the two sides together: a path is looked up as
 * a model index, the index gives a rectangle in the outline's viewport, and the pointer goes to
 * its centre. Input reaches the application through the window system, so the steps here poll with
 * waitUntil before relying on an effect. launchShown comes first, since the other steps need an
 * active window and existing rows.
 */
#include "SidebarHandFixture.h"

#include "WindowInput.h"
#include "app/shell/OpenAnythingController.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "sidebar/outline/LeftSidebarViewController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/views/SidebarSearchView.h"
#include "storage/FileModel.h"
#include "storage/ItemNames.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardPaths>

namespace quillmar::test {

void SidebarHandTest::SetUp() {
    // Every machine that runs the tests has it (scripts/install-deps.sh).
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed";
    // Reached only when the check passes, because a failed ASSERT returns from SetUp at once.
    ApplicationFixture::SetUp();
}

SpaceOutline& SidebarHandTest::outline() const {
    return app().spaceOutline();
}

QModelIndex SidebarHandTest::rowAt(const QString& path) const {
    return shownOutlineRow(outline(), path);
}

QStringList SidebarHandTest::selectedPaths() const {
    QStringList paths;
    for (const auto& identifier : outline().selectionSnapshot()) {
        paths.append(identifier.path);
    }
    // Sorted so that comparisons do not depend on the order in which the selection lists its
    // items.
    paths.sort();
    return paths;
}

QString SidebarHandTest::openedPath() const {
    const auto file = app().mainViewController().fileModel();
    return file ? standardizedPath(file->url()) : QString();
}

NoteTextView* SidebarHandTest::shownText() const {
    NoteViewController* note = app().mainViewController().shownNote();
    return note ? note->textView() : nullptr;
}

bool SidebarHandTest::keysAreIn(const QWidget* widget) {
    QWidget* focus = QApplication::focusWidget();
    // isAncestorOf is false for the widget itself, hence the separate equality test.
    return widget && focus && (focus == widget || widget->isAncestorOf(focus));
}

std::string SidebarHandTest::keyHolder() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->metaObject()->className() : "nothing";
}

void SidebarHandTest::launchShown(const QStringList& paths) {
    launch();
    ASSERT_TRUE(showActive(window()));
    for (const QString& path : paths) {
        ASSERT_TRUE(waitUntil([&] { return rowAt(path).isValid(); })) << path.toStdString();
    }
}

bool SidebarHandTest::clickRow(const QModelIndex& row, int button) const {
    return hand.click(*outline().viewport(), outline().visualRect(row).center(), button);
}

void SidebarHandTest::openFromSidebar(const QString& path) const {
    ASSERT_TRUE(clickRow(rowAt(path)));
    ASSERT_TRUE(waitUntil([&] { return openedPath() == path; })) << openedPath().toStdString();
}

bool SidebarHandTest::chooseFromRowMenu(const QModelIndex& row, const QStringList& titles) const {
    return hand.chooseFromMenu(*outline().viewport(), outline().visualRect(row).center(), 3,
                               outline().contextMenu(), titles);
}

void SidebarHandTest::openQuickly(const QString& name) {
    OpenAnythingController& panel = app().openAnythingController();
    ASSERT_TRUE(pressKeys({"ctrl+p"}));
    ASSERT_TRUE(waitUntil([&] { return panel.isShowing(); }));
    ASSERT_TRUE(typeText(name));
    ASSERT_TRUE(waitUntil([&] {
        // Return acts on the selected row, so the list must first have narrowed to one match; a
        // single recent item would also have size 1, hence the isShowingRecents test.
        return !panel.isShowingRecents() && panel.selectedRow() == 0 && panel.source().size() == 1;
    }));
    // Returns without waiting for the item to open, so callers wait for that themselves.
    ASSERT_TRUE(pressKeys({"Return"}));
}

QLineEdit* SidebarHandTest::renameField() const {
    for (QLineEdit* field : outline().viewport()->findChildren<QLineEdit*>()) {
        if (field->isVisible()) {
            return field;
        }
    }
    return nullptr;
}

bool SidebarHandTest::isInView(const QRect& rect) const {
    const QWidget* viewport = outline().viewport();
    const QWidget* search = app().leftSidebarViewController().searchView();
    const int searchTop = viewport->mapFromGlobal(search->mapToGlobal(QPoint(0, 0))).y();
    // QRect::bottom() is top + height - 1, so the comparison is strict: with searchTop 560, a
    // 30-pixel row at 530 ends at 559 and passes, while one at 531 fails.
    return rect.top() >= 0 && rect.bottom() < std::min(searchTop, viewport->height());
}

} // namespace quillmar::test
