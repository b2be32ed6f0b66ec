// The preferences and the sidebar's state that selecting notes changes, in
// the running application: the window never waits for their files, and the
// files hold the latest state once the application has quit.
#include "ApplicationFixture.h"
#include "WindowInput.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "platform/core/BackgroundFileWriter.h"
#include "sidebar/outline/SpaceOutline.h"
#include "storage/ApplicationStateStore.h"
#include "storage/FileModel.h"
#include "storage/Settings.h"
#include "support/BackgroundPoolGate.h"

#include <QTest>
#include <nlohmann/json.hpp>

namespace quillmar::test {
namespace {

class StateFilesWindowTest : public ApplicationFixture {
protected:
    // The row of the item at path once the sidebar shows it, as a person
    // sees it.
    QModelIndex rowOf(const QString& path) {
        SpaceOutline& outline = app().spaceOutline();
        QModelIndex row;
        EXPECT_TRUE(waitUntil([&] { return (row = shownOutlineRow(outline, path)).isValid(); }));
        return row;
    }
    // Clicks the row of the note at path and waits until the pane shows it.
    bool select(const QString& path) {
        SpaceOutline& outline = app().spaceOutline();
        const QModelIndex row = rowOf(path);
        QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.visualRect(row).center());
        return waitUntil([&] {
            NoteViewController* note = app().mainViewController().shownNote();
            return note && note->fileModel() && note->fileModel()->url().toLocalFile() == path;
        });
    }
};

// Opening a folder and selecting notes stores which folders are open (the
// sidebar's state) and the note last shown (the preferences). Both files
// were written and flushed to the disk on the main thread each time, which
// stopped the window for seconds on a busy disk. With the writer held, the
// window goes on and reads the new state back at once; the quit writes the
// latest state all the same.
TEST_F(StateFilesWindowTest, SelectingNotesWaitsForNoFileAndTheQuitWritesTheLatestState) {
    const QString rome = writeFile("Documents/Quillmar/Trips/Rome.md", "# Rome\n").toLocalFile();
    const QString plan = writeFile("Documents/Quillmar/Plan.md", "# Plan\n").toLocalFile();
    const QString trips = notesFolder() + "/Trips";
    const QString defaultsFile = defaults()->filePath();
    const QString sourceStates =
        homePath() + "/.local/share/com.corvantis.Quillmar/Cache/source_states.json";
    launch();
    const QModelIndex tripsRow = rowOf(trips);
    BackgroundFileWriter::shared().flush();
    const QByteArray defaultsBefore = readFile(defaultsFile);
    const QByteArray statesBefore = readFile(sourceStates);
    {
        const BackgroundPoolGate writerHeld(BackgroundFileWriter::shared().threadPool());
        app().spaceOutline().expand(tripsRow);
        for (const QString& path : {rome, plan}) {
            ASSERT_TRUE(select(path));
            EXPECT_EQ(defaults()->stringForKey(QString(Settings::Key::recentItem)), path);
        }
        EXPECT_TRUE(ApplicationStateStore::folderExpansion().value(trips));
        EXPECT_EQ(readFile(defaultsFile).toStdString(), defaultsBefore.toStdString());
        EXPECT_EQ(readFile(sourceStates).toStdString(), statesBefore.toStdString());

        quit();
    }
    const auto stored = nlohmann::json::parse(readFile(defaultsFile).toStdString());
    EXPECT_EQ(stored.value("recent_item", ""), plan.toStdString());
    const auto states = nlohmann::json::parse(readFile(sourceStates).toStdString());
    EXPECT_EQ(states["folderExpansion"].value(trips.toStdString(), false), true);
}

} // namespace
} // namespace quillmar::test
