#include "ApplicationFixture.h"
#include "FakePortal.h"
#include "WindowInput.h"
#include "app/shell/ApplicationActivity.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "kanban/views/KanbanViewController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/text/LayoutManager.h"
#include "sidebar/outline/LeftSidebarViewController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "sidebar/views/SidebarSearchView.h"
#include "storage/FileModel.h"
#include "storage/ItemNames.h"
#include "storage/Notifications.h"
#include "storage/SectionModel.h"
#include "storage/SectionSettingsStore.h"
#include "storage/Settings.h"
#include "storage/SourceService.h"
#include "support/FolderLockTimeout.h"
#include "support/HeldFolderLock.h"
#include "theme/ThemeService.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace quillmar::test {
namespace {

// The left sidebar of the running application, driven as a person does.
class LeftSidebarWindowTest : public ApplicationFixture {
protected:
    SpaceOutline& outline() const { return app().spaceOutline(); }
    LeftSidebarViewController& sidebar() const { return app().leftSidebarViewController(); }

    QModelIndex rowAt(const QString& path) const { return shownOutlineRow(outline(), path); }
    QModelIndex sourceRow(const QString& id) const {
        return outline().outlineModel()->sectionIndex(id);
    }
    bool waitForRow(const QString& path) const {
        return waitUntil([&] { return rowAt(path).isValid(); });
    }
    QStringList topLevelTitles() const {
        QStringList titles;
        const auto* model = outline().outlineModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            titles.append(model->index(row, 0).data().toString());
        }
        return titles;
    }

    // Opens the context menu on the row with a right click and chooses the
    // item at the end of the titles (through submenus); then runs afterChoice
    // before any event is handled.
    void chooseFromContextMenu(const QModelIndex& row, const QStringList& titles,
                               const std::function<void()>& afterChoice = {}) {
        QWidget* viewport = outline().viewport();
        const QPoint point = outline().visualRect(row).center();
        QMenu* menu = outline().contextMenu();
        QTimer::singleShot(0, menu, [menu, titles, afterChoice] {
            QTest::mouseRelease(menu, Qt::RightButton, {}, QPoint(1, 1));
            QMenu* current = menu;
            QAction* chosen = nullptr;
            for (const QString& title : titles) {
                chosen = nullptr;
                for (QAction* action : current ? current->actions() : QList<QAction*>{}) {
                    if (action->isVisible() && action->text() == title) {
                        chosen = action;
                    }
                }
                current = chosen ? chosen->menu() : nullptr;
            }
            menu->close();
            if (chosen) {
                chosen->trigger();
            }
            if (afterChoice) {
                afterChoice();
            }
        });
        // A right click delivers its press first, then the menu event; the
        // menu takes the release.
        QTest::mousePress(viewport, Qt::RightButton, {}, point);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &event);
    }

    QLineEdit* renameField() const {
        for (QLineEdit* field : outline().viewport()->findChildren<QLineEdit*>()) {
            if (field->isVisible()) {
                return field;
            }
        }
        return nullptr;
    }

    void click(const QModelIndex& row) const {
        QTest::mouseClick(outline().viewport(), Qt::LeftButton, {},
                          outline().visualRect(row).center());
    }

    // Whether the Trash of this home folder holds a record of the item.
    bool inTrash(const QString& path) const {
        QDirIterator records(homePath() + "/.local/share/Trash/info", {"*.trashinfo"}, QDir::Files);
        while (records.hasNext()) {
            QFile record(records.next());
            if (record.open(QIODevice::ReadOnly) &&
                record.readAll().contains(("Path=" + path + "\n").toUtf8())) {
                return true;
            }
        }
        return false;
    }

    // Chooses an item of the window's menu bar with the mouse, as a person
    // does: the menu's title, then each submenu's item, then the item.
    void chooseFromMenuBar(const QStringList& titles) {
        const auto plain = [](QString text) { return text.remove(QLatin1Char('&')); };
        QMenuBar* bar = window().menuBar();
        QAction* top = nullptr;
        for (QAction* action : bar->actions()) {
            if (plain(action->text()) == titles.first()) {
                top = action;
            }
        }
        ASSERT_NE(top, nullptr) << titles.first().toStdString();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
        QMenu* menu = top->menu();
        for (const QString& title : titles.mid(1)) {
            ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); })) << title.toStdString();
            QAction* item = nullptr;
            for (QAction* action : menu->actions()) {
                if (plain(action->text()) == title) {
                    item = action;
                }
            }
            ASSERT_NE(item, nullptr) << title.toStdString();
            const QPoint center = menu->actionGeometry(item).center();
            QTest::mouseMove(menu, center);
            QTest::mouseClick(menu, Qt::LeftButton, {}, center);
            menu = item->menu();
        }
    }

    QStringList selectedPaths() const {
        QStringList paths;
        for (const auto& identifier : outline().selectionSnapshot()) {
            paths.append(identifier.path);
        }
        paths.sort();
        return paths;
    }

    // The item the application opened last: the history's current entry.
    QString openedPath() const {
        const NavigationHistory& history = app().navigationHistory();
        return history.index() < 0 ? QString() : history.urls().at(history.index()).toLocalFile();
    }

    // The paths the notes folder's settings file pins, in its order; none
    // while it holds no pins.
    QStringList pinnedInNotesFolderFile() const {
        const auto file = nlohmann::json::parse(
            readFile(notesFolder() + "/.quillmar.json").toStdString(), nullptr, false);
        const auto pinned = file.is_object() ? file.value("pinned", nlohmann::json()) : file;
        QStringList paths;
        for (const auto& pin : pinned.is_array() ? pinned : nlohmann::json::array()) {
            paths.append(QString::fromStdString(pin.value("path", "")));
        }
        return paths;
    }
};

TEST_F(LeftSidebarWindowTest, TheSidebarShowsTheConfiguredSourcesWithTheirNotes) {
    const QString work = homePath() + "/Work";
    writeFile("Work/plan.md", "# Plan\n");
    writeFile("Documents/Quillmar/inbox.md", "# Inbox\n");
    (void)defaults()->setObject(
        QString(Settings::Key::sourceSections),
        QVariantList{SectionModel("work", "Work", work, std::nullopt, true).dictionary()});
    launch();
    EXPECT_EQ(leftPane(), sidebar().view());

    QStringList names;
    for (const auto& section : SourceService::shared().orderedSections()) {
        names.append(section->name());
    }
    EXPECT_TRUE(names.contains("Work"));
    EXPECT_EQ(topLevelTitles(), names);
    // The default notes folder is no iCloud folder here: its heading says so.
    const QModelIndex notes = sourceRow("default_icloud");
    EXPECT_EQ(notes.data().toString(), "Notes");
    EXPECT_EQ(SourceService::shared().orderedSections().at(notes.row())->path(), notesFolder());
    EXPECT_TRUE(waitForRow(work + "/plan.md"));
    EXPECT_TRUE(waitForRow(notesFolder() + "/inbox.md"));
}

// How much of a row image differs from the colour at its trailing end.
int inkedPixels(const QImage& row) {
    const QRgb background = row.pixel(row.width() - 1, row.height() / 2);
    int inked = 0;
    for (int y = 0; y < row.height(); ++y) {
        for (int x = 0; x < row.width(); ++x) {
            inked += row.pixel(x, y) != background;
        }
    }
    return inked;
}

// A source the person added on a drive that is not plugged in: nothing is
// made at its path, its heading says it is not available, and it comes back
// with its notes once its folder is there and the application is active again.
TEST_F(LeftSidebarWindowTest, ASourceOnADriveThatIsNotPluggedInIsNotAvailableUntilItComesBack) {
    const QString stick = homePath() + "/media/Stick";
    const QString notes = stick + "/Notes";
    (void)defaults()->setObject(
        QString(Settings::Key::sourceSections),
        QVariantList{SectionModel("stick", "Stick", notes, std::nullopt, true).dictionary()});
    launch();
    ASSERT_TRUE(waitUntil([&] {
        return sourceRow("stick").data(SpaceOutlineModel::statusRole).toString() == "Not available";
    }));
    EXPECT_FALSE(QFileInfo::exists(homePath() + "/media"));
    EXPECT_EQ(outline().outlineModel()->rowCount(sourceRow("stick")), 0);
    const auto heading = [&] {
        return outline().viewport()->grab(outline().visualRect(sourceRow("stick"))).toImage();
    };
    const QImage unavailable = heading();

    writeFile("media/Stick/Notes/todo.md", "# To do\n");
    app().activity().setActive(false);
    app().activity().setActive(true);
    ASSERT_TRUE(waitForRow(notes + "/todo.md"));
    EXPECT_FALSE(sourceRow("stick").data(SpaceOutlineModel::statusRole).isValid());
    // The heading drew the words beside the name while the folder was away.
    EXPECT_GT(inkedPixels(unavailable), inkedPixels(heading()));
}

TEST_F(LeftSidebarWindowTest, ANoteMadeRenamedAndTrashedThroughTheContextMenuChangesTheDisk) {
    writeFile("Documents/Quillmar/first.md", "# First\n");
    launch();
    window().show();
    ASSERT_TRUE(waitForRow(notesFolder() + "/first.md"));

    chooseFromContextMenu(sourceRow("default_icloud"), {"New", "Note"});
    ASSERT_TRUE(waitUntil([&] { return renameField() != nullptr; }));
    EXPECT_TRUE(QFileInfo::exists(notesFolder() + "/Untitled.md"));
    renameField()->setText("Groceries");
    QTest::keyClick(renameField(), Qt::Key_Return);
    const QString groceries = notesFolder() + "/Groceries.md";
    ASSERT_TRUE(waitForRow(groceries));
    EXPECT_FALSE(QFileInfo::exists(notesFolder() + "/Untitled.md"));
    EXPECT_TRUE(QFileInfo::exists(groceries));

    chooseFromContextMenu(rowAt(groceries), {"Move to Trash"});
    EXPECT_FALSE(QFileInfo::exists(groceries));
    EXPECT_TRUE(inTrash(groceries));
    EXPECT_TRUE(waitUntil([&] { return !rowAt(groceries).isValid(); }));
    EXPECT_TRUE(alerts.isEmpty());
}

// A refresh of the sidebar (as the window's activation posts) right after a
// note is made from the sidebar's menu, before its listing is shown, then
// while its name is typed: the note opens with its name field, the field
// stays through the refresh, the name typed is the note's, and the refresh
// lists the note another program added once the name is done.
TEST_F(LeftSidebarWindowTest, ANoteMadeWhileTheSidebarRefreshesOpensAndKeepsItsNameField) {
    writeFile("Documents/Quillmar/first.md", "# First\n");
    launch();
    window().show();
    ASSERT_TRUE(waitForRow(notesFolder() + "/first.md"));
    const QString untitled = notesFolder() + "/Untitled.md";
    const auto refresh = [] {
        NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated));
    };

    chooseFromContextMenu(sourceRow("default_icloud"), {"New", "Note"}, refresh);
    ASSERT_TRUE(QFileInfo::exists(untitled));
    ASSERT_TRUE(waitUntil([&] { return renameField() != nullptr; }));
    EXPECT_TRUE(rowAt(untitled).isValid());
    EXPECT_EQ(openedPath(), untitled);

    const QString added = writeFile("Documents/Quillmar/added.md", "").toLocalFile();
    refresh();
    ASSERT_NE(renameField(), nullptr);
    QTest::keyClicks(renameField(), "Groceries");
    QTest::keyClick(renameField(), Qt::Key_Return);
    const QString groceries = notesFolder() + "/Groceries.md";
    ASSERT_TRUE(waitForRow(groceries));
    EXPECT_TRUE(waitForRow(added));
    EXPECT_FALSE(QFileInfo::exists(untitled));
    EXPECT_EQ(openedPath(), groceries);
}

TEST_F(LeftSidebarWindowTest, ReturnOpensF2RenamesAndDeleteTrashes) {
    writeFile("Documents/Quillmar/a.md", "# A\n");
    writeFile("Documents/Quillmar/b.md", "# B\n");
    launch();
    window().show();
    const QString a = notesFolder() + "/a.md";
    const QString b = notesFolder() + "/b.md";
    ASSERT_TRUE(waitForRow(a) && waitForRow(b));

    click(rowAt(a));
    EXPECT_EQ(openedPath(), a);
    click(rowAt(b));
    EXPECT_EQ(openedPath(), b);
    outline().setCurrentIndex(rowAt(a));
    QTest::keyClick(outline().viewport(), Qt::Key_Return);
    EXPECT_EQ(openedPath(), a);

    QTest::keyClick(outline().viewport(), Qt::Key_F2);
    ASSERT_NE(renameField(), nullptr);
    renameField()->setText("Alpha");
    QTest::keyClick(renameField(), Qt::Key_Return);
    const QString alpha = notesFolder() + "/Alpha.md";
    ASSERT_TRUE(waitForRow(alpha));
    EXPECT_FALSE(QFileInfo::exists(a));

    click(rowAt(b));
    QTest::keyClick(outline().viewport(), Qt::Key_Delete);
    EXPECT_FALSE(QFileInfo::exists(b)) << "one item goes without a question";
    EXPECT_TRUE(inTrash(b));
    EXPECT_TRUE(QFileInfo::exists(alpha));
}

TEST_F(LeftSidebarWindowTest, ASearchOpensTheNoteOfItsFirstMatch) {
    writeFile("Documents/Quillmar/other.md", "nothing to see\n");
    writeFile("Documents/Quillmar/plan.md", "first line\nthe gamma ray\n");
    launch();
    window().show();
    const QString plan = notesFolder() + "/plan.md";
    ASSERT_TRUE(waitForRow(plan));

    QTest::keyClicks(sidebar().searchField(), "gamma");
    ASSERT_TRUE(waitUntil([&] { return outline().searchSummary() == "1 result in 1 item"; }));
    QTest::keyClick(sidebar().searchField(), Qt::Key_Return);
    EXPECT_EQ(openedPath(), plan);
    const QModelIndex match = outline().currentIndex();
    ASSERT_EQ(outline().outlineModel()->kind(match), SpaceOutlineModel::NodeKind::match);
    EXPECT_EQ(outline().outlineModel()->matchItem(match)->match.range, (Range{15, 5}));

    QTest::keyClick(sidebar().searchField(), Qt::Key_Escape);
    EXPECT_FALSE(outline().isShowingSearchResults());
    EXPECT_TRUE(rowAt(plan).isValid());
}

// A settings file that holds no settings never swallows a pin: it is kept
// under another name, the pin is saved in a new file, and the window says so.
TEST_F(LeftSidebarWindowTest, APinBesideAnUnreadableSettingsFileIsSavedAndTheFileKept) {
    writeFile("Documents/Quillmar/a.md", "# A\n");
    writeFile("Documents/Quillmar/.quillmar.json", "{ \"pinned\": [ broken");
    launch();
    window().show();
    const QString a = notesFolder() + "/a.md";
    ASSERT_TRUE(waitForRow(a));
    EXPECT_FALSE(window().statusBar()->isVisible());

    chooseFromContextMenu(rowAt(a), {"Pin"});
    // The pins are read again once the pin is written.
    ASSERT_TRUE(waitUntil([&] { return outline().pinnedPaths().contains(a); }));
    QFile settings(notesFolder() + "/.quillmar.json");
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const auto pinned = nlohmann::json::parse(settings.readAll().toStdString())["pinned"];
    ASSERT_EQ(pinned.size(), 1u);
    EXPECT_EQ(pinned[0]["path"], "a.md");
    QFile kept(notesFolder() + "/.quillmar.json.unreadable");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "{ \"pinned\": [ broken");

    ASSERT_TRUE(waitUntil([&] { return window().statusBar()->isVisible(); }));
    EXPECT_TRUE(window().statusBar()->currentMessage().contains(".quillmar.json.unreadable"));
    EXPECT_TRUE(alerts.isEmpty());
}

// Another copy of the application keeps the notes folder's lock. A pin that
// cannot get it in time is shown, kept and reported at the foot of the window
// as waiting for the lock; a pin that waits for it leaves the window at
// work; both are saved once the lock is free.
TEST_F(LeftSidebarWindowTest, APinHeldUpByAFolderLockNeitherFreezesTheWindowNorVanishes) {
    const QString a = standardizedPath(writeFile("Documents/Quillmar/a.md", "# A\n"));
    const QString b = standardizedPath(writeFile("Documents/Quillmar/b.md", "# B\n"));
    launch();
    window().show();
    ASSERT_TRUE(waitForRow(a) && waitForRow(b));
    EXPECT_FALSE(window().statusBar()->isVisible());
    const QString settings = notesFolder() + "/.quillmar.json";
    HeldFolderLock holder(notesFolder());
    ASSERT_TRUE(holder.isHeld());
    const auto restoreTimeout = qScopeGuard([] {
        SectionSettingsStore::setFolderLockTimeout(SectionSettingsStore::defaultFolderLockTimeout);
    });

    SectionSettingsStore::setFolderLockTimeout(std::chrono::milliseconds(100));
    chooseFromContextMenu(rowAt(a), {"Pin"});
    ASSERT_TRUE(waitUntil([&] { return window().statusBar()->isVisible(); }));
    EXPECT_TRUE(window().statusBar()->currentMessage().contains(
        "Another program holds the lock of the source folder. The change is kept and saved once "
        "the lock is free."));
    EXPECT_TRUE(waitUntil([&] { return outline().pinnedPaths().contains(a); }));
    EXPECT_FALSE(QFileInfo::exists(settings));

    // Far longer than the steps below take, also on a loaded machine.
    SectionSettingsStore::setFolderLockTimeout(std::chrono::minutes(1));
    chooseFromContextMenu(rowAt(b), {"Pin"});
    click(rowAt(a));
    EXPECT_EQ(openedPath(), a);
    EXPECT_FALSE(QFileInfo::exists(settings));
    holder.release();
    EXPECT_TRUE(waitUntil([&] {
        return pinnedInNotesFolderFile() == QStringList({"a.md", "b.md"});
    })) << readFile(settings).toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return outline().pinnedPaths().contains(a) && outline().pinnedPaths().contains(b);
    }));
    EXPECT_TRUE(alerts.isEmpty());
}

// Another copy keeps the notes folder's lock while a person renames a pinned
// note, and still keeps it when the person quits and starts again. The note
// stays pinned under its new name all along, and the notes folder's settings
// file pins it there once the lock is free, with no quit.
TEST_F(LeftSidebarWindowTest, APinnedNoteRenamedWhileTheFolderIsLockedStaysPinnedAcrossARestart) {
    const QString a = standardizedPath(writeFile("Documents/Quillmar/a.md", "# A\n"));
    const QString renamed = standardizedPath(QUrl::fromLocalFile(notesFolder() + "/Plans.md"));
    const QString settings = notesFolder() + "/.quillmar.json";
    launch();
    window().show();
    ASSERT_TRUE(waitForRow(a));
    chooseFromContextMenu(rowAt(a), {"Pin"});
    ASSERT_TRUE(waitUntil([&] { return outline().pinnedPaths().contains(a); }));
    ASSERT_TRUE(QFileInfo::exists(settings));
    HeldFolderLock holder(notesFolder());
    ASSERT_TRUE(holder.isHeld());
    const FolderLockTimeout waits(std::chrono::milliseconds(100), std::chrono::milliseconds(20));

    chooseFromContextMenu(rowAt(a), {"Rename"});
    ASSERT_TRUE(waitUntil([&] { return renameField() != nullptr; }));
    renameField()->setText("Plans");
    QTest::keyClick(renameField(), Qt::Key_Return);
    ASSERT_TRUE(waitForRow(renamed));
    ASSERT_TRUE(waitUntil([&] { return outline().pinnedPaths().contains(renamed); }));
    const QByteArray before = readFile(settings);

    relaunch();
    window().show();
    ASSERT_TRUE(waitUntil([&] { return outline().pinnedPaths().contains(renamed); }));
    EXPECT_EQ(readFile(settings), before);

    holder.release();
    ASSERT_TRUE(waitUntil([&] { return pinnedInNotesFolderFile() == QStringList{"Plans.md"}; }));
    EXPECT_TRUE(alerts.isEmpty());
}

// Another copy keeps the notes folder's lock while a person pins a note over
// and over (more times than the background pool has threads). Each pin and
// each reload of the Pinned section after it waits for the lock, yet none
// holds a thread that notes load on: another note still opens. Once the lock
// is free the pin is saved and shown.
TEST_F(LeftSidebarWindowTest, PinsWaitingForAFolderLockLeaveNotesLoading) {
    const QString a = standardizedPath(writeFile("Documents/Quillmar/a.md", "# A\n"));
    const QString b = standardizedPath(writeFile("Documents/Quillmar/b.md", "# B\n"));
    launch();
    window().show();
    ASSERT_TRUE(waitForRow(a) && waitForRow(b));
    HeldFolderLock holder(notesFolder());
    ASSERT_TRUE(holder.isHeld());
    const auto restoreTimeout = qScopeGuard([] {
        SectionSettingsStore::setFolderLockTimeout(SectionSettingsStore::defaultFolderLockTimeout);
    });
    // Past the hang guard: the pins wait for as long as the test holds the lock.
    SectionSettingsStore::setFolderLockTimeout(std::chrono::hours(1));

    // Pinned follows each change while it waits: the next one unpins.
    for (int change = 0; change < 41; ++change) {
        const bool pins = change % 2 == 0;
        chooseFromContextMenu(rowAt(a), {pins ? "Pin" : "Unpin"});
        ASSERT_TRUE(waitUntil([&] { return outline().pinnedPaths().contains(a) == pins; }));
    }
    click(rowAt(b));
    const bool opened = waitUntil([&] {
        NoteViewController* note = app().mainViewController().shownNote();
        return note && note->textView()->string() == "# B\n";
    });
    holder.release();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(waitUntil([&] { return pinnedInNotesFolderFile() == QStringList{"a.md"}; }));
    EXPECT_TRUE(outline().pinnedPaths().contains(a));
}

// A right click opens the menu of the row under the pointer without choosing
// that row: the open note and the selection stay, and the command acts on the
// clicked row alone.
TEST_F(LeftSidebarWindowTest, ARightClickedRowIsActedOnWithoutOpeningIt) {
    const QString a = standardizedPath(writeFile("Documents/Quillmar/a.md", "# A\n"));
    const QString b = standardizedPath(writeFile("Documents/Quillmar/b.md", "# B\n"));
    const QString c = standardizedPath(writeFile("Documents/Quillmar/c.md", "# C\n"));
    launch();
    window().show();
    ASSERT_TRUE(waitForRow(a) && waitForRow(b) && waitForRow(c));
    click(rowAt(a));
    ASSERT_EQ(openedPath(), a);

    chooseFromContextMenu(rowAt(b), {"Pin"});
    EXPECT_TRUE(waitUntil([&] { return outline().pinnedPaths().contains(b); }));
    EXPECT_EQ(openedPath(), a);
    EXPECT_EQ(app().mainViewController().fileModel()->url().toLocalFile(), a);
    EXPECT_EQ(selectedPaths(), QStringList{a});

    QTest::mouseClick(outline().viewport(), Qt::LeftButton, Qt::ControlModifier,
                      outline().visualRect(rowAt(c)).center());
    ASSERT_EQ(selectedPaths(), (QStringList{a, c}));
    chooseFromContextMenu(rowAt(b), {"Move to Trash"});
    EXPECT_TRUE(inTrash(b));
    EXPECT_TRUE(QFileInfo::exists(a) && QFileInfo::exists(c));
    EXPECT_TRUE(waitUntil([&] { return !rowAt(b).isValid(); }));
    EXPECT_EQ(selectedPaths(), (QStringList{a, c}));
    EXPECT_EQ(app().mainViewController().fileModel()->url().toLocalFile(), a);

    chooseFromContextMenu(rowAt(c), {"Rename"});
    ASSERT_NE(renameField(), nullptr);
    EXPECT_EQ(renameField()->text(), "c");
    EXPECT_EQ(selectedPaths(), (QStringList{a, c}));
    EXPECT_TRUE(alerts.isEmpty());
}

// A clicked source heading, which cannot be selected, carries the focus
// frame: new folders go into that source, also with nothing selected and
// also right after a folder was made elsewhere.
TEST_F(LeftSidebarWindowTest, ANewFolderGoesIntoTheSourceWhoseHeadingWasClicked) {
    writeFile("Documents/Quillmar/a.md", "# A\n");
    launch();
    window().show();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window(), hangGuardMs));
    ASSERT_TRUE(waitForRow(notesFolder() + "/a.md"));
    const QString local = SourceService::shared().orderedSections().at(1)->path();
    ASSERT_EQ(SourceService::shared().orderedSections().at(1)->id(), "default_local");

    click(sourceRow("default_local"));
    ASSERT_TRUE(selectedPaths().isEmpty());
    QTest::keyClick(&window(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return rowAt(local + "/Untitled").isValid(); }));
    EXPECT_TRUE(QFileInfo(local + "/Untitled").isDir());
    ASSERT_TRUE(waitUntil([&] { return renameField() != nullptr; }));
    QTest::keyClick(renameField(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return selectedPaths() == QStringList{local + "/Untitled"}; }));

    click(sourceRow("default_icloud"));
    QTest::keyClick(&window(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return rowAt(notesFolder() + "/Untitled").isValid(); }));
    EXPECT_TRUE(QFileInfo(notesFolder() + "/Untitled").isDir());
    EXPECT_FALSE(QFileInfo::exists(local + "/Untitled/Untitled"));
}

// File > New > Kanban Board makes a board beside the selected note, selects
// it and opens it in the main pane at once, ready to be named.
TEST_F(LeftSidebarWindowTest, ANewBoardOpensWhereTheSelectionWas) {
    const QString note = standardizedPath(writeFile("Documents/Quillmar/a.md", "# A\n"));
    launch();
    window().show();
    ASSERT_TRUE(waitForRow(note));
    click(rowAt(note));
    ASSERT_EQ(openedPath(), note);

    chooseFromMenuBar({"File", "New", "Kanban Board"});
    const QString board = notesFolder() + "/Untitled.kanban";
    MainViewController& pane = app().mainViewController();
    EXPECT_TRUE(waitUntil([&] {
        return pane.fileModel() && pane.fileModel()->url().toLocalFile() == board &&
               dynamic_cast<KanbanViewController*>(pane.shownChild()) != nullptr;
    }));
    EXPECT_EQ(openedPath(), board);
    EXPECT_EQ(selectedPaths(), QStringList{board});
    EXPECT_TRUE(waitUntil([&] { return renameField() != nullptr; }));
}

// "Open" in a wiki link's preview opens the note through the sidebar, which
// then shows the note selected.
TEST_F(LeftSidebarWindowTest, OpeningALinkedNoteFromItsPreviewSelectsItInTheSidebar) {
    const QString plan =
        standardizedPath(writeFile("Documents/Quillmar/Plan.md", "Go to [[Lisbon]]\n"));
    const QString lisbon =
        standardizedPath(writeFile("Documents/Quillmar/Lisbon.md", "# Lisbon\n"));
    launch();
    window().show();
    ASSERT_TRUE(waitForRow(plan) && waitForRow(lisbon));
    click(rowAt(plan));
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil([&] {
        return pane.shownNote() && pane.shownNote()->textView()->string() == "Go to [[Lisbon]]\n";
    }));
    ASSERT_EQ(selectedPaths(), QStringList{plan});

    NoteTextView* text = pane.shownNote()->textView();
    const QRectF name =
        text->layoutManager()
            ->boundingRectForGlyphRange(Range(10, 3), text->textContainer())
            .translated(text->textContainerOrigin() - text->documentVisibleRect().topLeft());
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, name.center().toPoint());
    QPushButton* open = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (open = shownButton(window(), "Open")) != nullptr; }));
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] {
        return pane.shownNote() && pane.shownNote()->textView()->string() == "# Lisbon\n";
    }));
    EXPECT_EQ(openedPath(), lisbon);
    EXPECT_EQ(selectedPaths(), QStringList{lisbon});
}

// The largest difference of lightness between neighbouring pixels of a row of
// the image, over the rows top to bottom: how sharp what it shows is.
int sharpestStep(const QImage& image, int left, int right, int top, int bottom) {
    int sharpest = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x + 1 < right; ++x) {
            sharpest = std::max(sharpest,
                                std::abs(qGray(image.pixel(x + 1, y)) - qGray(image.pixel(x, y))));
        }
    }
    return sharpest;
}

bool isNear(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The search field floats over the bottom of the outline: the rows passing
// behind it show through, blurred, under its translucent background (Linux
// desktops publish no reduce-transparency preference, so it stays
// translucent), and its edge follows the desktop's contrast preference.
TEST_F(LeftSidebarWindowTest, TheSearchFieldShowsWhatPassesBehindAndFollowsTheDesktopsContrast) {
    for (int index = 0; index < 40; ++index) {
        writeFile(QStringLiteral("Documents/Quillmar/%1 a long note name that runs across.md")
                      .arg(index, 2, 10, QLatin1Char('0')),
                  "x");
    }
    launch();
    window().resize(1200, 700);
    window().show();
    ASSERT_TRUE(waitForRow(notesFolder() + "/39 a long note name that runs across.md"));
    SidebarSearchView* capsule = sidebar().searchView();
    const auto shot = [&] { return leftPane()->grab(capsule->geometry()).toImage(); };
    // The empty part of the field, right of its placeholder, in the capsule's
    // upper half where the outline's fade still lets the rows through.
    const QImage overRows = shot();
    const int left = capsule->width() / 2;
    const int right = capsule->width() - 24;
    const int middle = capsule->height() / 2;
    EXPECT_LE(sharpestStep(overRows, left, right, 3, middle), 12) << "no sharp text shows";

    // With the rows gone from behind it, the capsule looks different.
    click(sourceRow("default_icloud"));
    QTest::keyClick(outline().viewport(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !outline().isExpanded(sourceRow("default_icloud")); }));
    const QImage overNothing = shot();
    int changed = 0;
    for (int x = left; x < right; ++x) {
        changed += overNothing.pixel(x, 4) != overRows.pixel(x, 4) ? 1 : 0;
    }
    EXPECT_GT(changed, (right - left) / 2);
    // The expansion is remembered: the source opens again for what follows.
    QTest::keyClick(outline().viewport(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return outline().isExpanded(sourceRow("default_icloud")); }));

    const QColor border = ThemeService::shared().color(ThemeColorKey::controlBorderColor);
    const QPoint topEdge(capsule->width() / 2, 0);
    const QColor normalEdge = shot().pixelColor(topEdge);
    test::FakePortal portal(0);
    portal.setContrast(1);
    EXPECT_TRUE(waitUntil([&] { return isNear(shot().pixelColor(topEdge), border, 8); }))
        << shot().pixelColor(topEdge).name().toStdString() << " for "
        << border.name().toStdString();
    portal.setContrast(0);
    EXPECT_TRUE(waitUntil([&] { return shot().pixelColor(topEdge) == normalEdge; }))
        << shot().pixelColor(topEdge).name().toStdString() << " for "
        << normalEdge.name().toStdString();
}

} // namespace
} // namespace quillmar::test
