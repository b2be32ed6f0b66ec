#include "ApplicationFixture.h"
#include "app/MainMenu.h"
#include "app/MainToolbar.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>

namespace quillmar::test {
namespace {

using MainWindowTest = ApplicationFixture;

QStringList menuTitles(const QMenuBar& bar) {
    QStringList titles;
    for (QAction* action : bar.actions()) {
        titles.append(action->text().remove('&'));
    }
    return titles;
}

QStringList sectionNames(const SpaceOutline& outline) {
    QStringList names;
    const auto* model = outline.outlineModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        names.append(model->index(row, 0).data().toString());
    }
    return names;
}

TEST_F(MainWindowTest, StartsWithThreePanesMenusAndToolbarAndTheDefaultNotesFolder) {
    launch();

    EXPECT_TRUE(window().isVisible());
    QSplitter* split = window().mainSplitView();
    ASSERT_EQ(split->count(), 3);
    EXPECT_EQ(split->widget(0), window().leftView());
    EXPECT_EQ(split->widget(1), window().mainView());
    EXPECT_EQ(split->widget(2), window().rightView());
    EXPECT_NE(qobject_cast<SpaceOutline*>(leftPane()), nullptr);
    EXPECT_NE(mainPane(), nullptr);
    EXPECT_NE(rightPane(), nullptr);

    EXPECT_EQ(menuTitles(*window().menuBar()),
              (QStringList{"File", "Edit", "View", "Format", "Go", "Window", "Help"}));
    EXPECT_EQ(app().mainMenu().openSettings->shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_EQ(app().mainMenu().quit->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_TRUE(app().toolbar().isVisible());

    // The notes folder is made on first launch and listed as a source.
    EXPECT_TRUE(QFileInfo(notesFolder()).isDir());
    auto& outline = *qobject_cast<SpaceOutline*>(leftPane());
    EXPECT_TRUE(waitUntil([&] { return sectionNames(outline).size() >= 2; }))
        << sectionNames(outline).join(", ").toStdString();
}

} // namespace
} // namespace quillmar::test
