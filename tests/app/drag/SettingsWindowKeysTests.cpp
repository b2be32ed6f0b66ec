#include "SidebarHandFixture.h"
#include "WindowInput.h"
#include "app/ApplicationStartup.h"
#include "editor/NoteTextView.h"
#include "settings/Preferencer.h"
#include "settings/PreferencesWindowController.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

const QByteArray packingNote = "# Plan\n\nPack the tent.\n";

// Takes the application's Quit event and ends the event loop in its place:
// the quit reaches the program as a quit does, but Qt's own handling of it
// would also close every window and leave the process unfit for the tests
// that run after.
class QuitCatcher : public QObject {
public:
    QuitCatcher() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit) {
            QCoreApplication::exit(0);
            return true;
        }
        return false;
    }
};

// The settings window, opened with its key from a note being typed in, and
// left with the keys alone, under a window manager.
class SettingsWindowKeysTest : public SidebarHandTest {
protected:
    // The settings window is the process's one, and stays above the others:
    // left open it would cover the next test's window.
    void TearDown() override {
        Preferencer::shared().closeWindow();
        SidebarHandTest::TearDown();
    }

    static QWidget* settingsWindow() {
        return Preferencer::shared().preferencesWindowController().window();
    }

    // Launches, types "up " at the start of the note's last line and opens
    // the settings window with Ctrl+comma.
    void typeInNoteThenOpenSettings() {
        plan = writeFile("Documents/Quillmar/Plan.md", packingNote).toLocalFile();
        launchShown({plan});
        ApplicationStartup::connectTermination(*qApp, app());
        openFromSidebar(plan);
        ASSERT_TRUE(waitUntil([&] { return shownText() && shownText()->string() == packingNote; }));
        clickText(shownText(), 8);
        ASSERT_TRUE(waitUntil([&] { return keysAreIn(shownText()); })) << keyHolder();
        ASSERT_TRUE(typeText("up "));
        ASSERT_TRUE(pressKeys({"ctrl+comma"}));
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == settingsWindow(); }));
    }

    QString plan;
};

// Ctrl+W closes the settings window; the main window comes back with the
// keys where they were, and what is typed next reaches the note's file.
TEST_F(SettingsWindowKeysTest, CtrlWClosesTheWindowAndTheNoteTakesTheKeysAgain) {
    typeInNoteThenOpenSettings();
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(pressKeys({"ctrl+w"}));
    ASSERT_TRUE(waitUntil([&] { return !settingsWindow()->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window(); }));
    ASSERT_TRUE(keysAreIn(shownText())) << keyHolder();
    ASSERT_TRUE(typeText("all "));
    EXPECT_TRUE(waitUntil([&] { return readFile(plan) == "# Plan\n\nup all Pack the tent.\n"; }))
        << readFile(plan).toStdString();
}

// Ctrl+Q in the settings window quits as from the main window: the program
// ends, its note written with what was typed.
TEST_F(SettingsWindowKeysTest, CtrlQQuitsWithTheTypedWordsSaved) {
    typeInNoteThenOpenSettings();
    ASSERT_FALSE(HasFatalFailure());

    // The key reaches the program inside its own event loop, which it ends.
    QuitCatcher quit;
    QProcess keys;
    keys.start("xdotool", {"key", "ctrl+q"});
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    stuck.start(60000);
    EXPECT_EQ(QApplication::exec(), 0) << "the program did not end";
    keys.waitForFinished();
    EXPECT_EQ(readFile(plan).toStdString(), "# Plan\n\nup Pack the tent.\n");
}

} // namespace
} // namespace quillmar::test
