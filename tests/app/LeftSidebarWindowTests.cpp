#include "ApplicationFixture.h"
#include "sidebar/outline/LeftSidebarViewController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/ItemNames.h"
#include "storage/SectionModel.h"
#include "storage/Settings.h"
#include "storage/SourceService.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <nlohmann/json.hpp>

namespace quillmar::test {
namespace {

// The left sidebar of the running application, driven as a person does.
class LeftSidebarWindowTest : public ApplicationFixture {
protected:
    SpaceOutline& outline() const { return app().spaceOutline(); }
    LeftSidebarViewController& sidebar() const { return app().leftSidebarViewController(); }

    QModelIndex rowAt(const QString& path) const {
        const QString wanted = standardizedPath(QUrl::fromLocalFile(path));
        for (const QModelIndex& index : outline().outlineModel()->allIndexes()) {
            const auto identifier = outline().selectionIdentifier(index);
            if (identifier && identifier->path == wanted && !identifier->matchKey &&
                outline().visualRect(index).isValid()) {
                return index;
            }
        }
        return {};
    }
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
    // item at the end of the titles (through submenus).
    void chooseFromContextMenu(const QModelIndex& row, const QStringList& titles) {
        QWidget* viewport = outline().viewport();
        const QPoint point = outline().visualRect(row).center();
        QMenu* menu = outline().contextMenu();
        QTimer::singleShot(0, menu, [menu, titles] {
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
        });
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

    // The item the application opened last: the history's current entry.
    QString openedPath() const {
        const NavigationHistory& history = app().navigationHistory();
        return history.index() < 0 ? QString() : history.urls().at(history.index()).toLocalFile();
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
    EXPECT_TRUE(waitForRow(work + "/plan.md"));
    EXPECT_TRUE(waitForRow(notesFolder() + "/inbox.md"));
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
    EXPECT_TRUE(waitUntil([&] { return outline().pinnedPaths().contains(a); }));
    EXPECT_TRUE(alerts.isEmpty());
}

} // namespace
} // namespace quillmar::test
