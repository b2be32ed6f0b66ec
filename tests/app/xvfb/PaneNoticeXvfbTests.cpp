#include "ApplicationFixture.h"
#include "Xdotool.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "documents/PaneNoticeView.h"
#include "editor/NoteTextView.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace quillmar::test {
namespace {

using PaneNoticeXvfbTest = ApplicationFixture;

// After "Save Again" on the notice of a note deleted by another program, the
// keys went nowhere until the person clicked into the note: the button that
// had the focus went with the notice. They go back to the note.
TEST_F(PaneNoticeXvfbTest, KeysGoToTheNoteAfterSaveAgain) {
    const QUrl note = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    const QString path = note.toLocalFile();
    launch({note});
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil(
        [&] { return pane.shownNote() && pane.shownNote()->textView()->string() == "# Plan\n"; }));
    // The notice runs along the bottom of the pane: all of the window on the
    // screen, as a person has it.
    window().resize(window().screen()->availableGeometry().size() * 0.9);
    NoteTextView* text = pane.shownNote()->textView();
    ASSERT_TRUE(giveKeyboardTo(*text));
    text->setSelectedRange(Range(text->string().size(), 0));

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(waitUntil([&] {
        return pane.notice() && pane.notice()->isVisible() &&
               pane.notice()->messageLabel()->text().contains("deleted or moved away");
    }));
    QPushButton* saveAgain = nullptr;
    for (QPushButton* button : pane.notice()->findChildren<QPushButton*>()) {
        if (button->text() == "Save Again") {
            saveAgain = button;
        }
    }
    ASSERT_TRUE(saveAgain);
    ASSERT_TRUE(waitUntil([&] { return saveAgain->isVisible(); }));
    const QString id = QString::number(window().winId());
    const QPoint onButton = saveAgain->mapTo(&window(), saveAgain->rect().center());
    ASSERT_TRUE(xdotool({"mousemove", "--window", id, QString::number(onButton.x()),
                         QString::number(onButton.y()), "click", "1"}));
    ASSERT_TRUE(waitUntil([&] { return readFile(path) == "# Plan\n" && !pane.notice(); }));

    ASSERT_TRUE(xdotool({"type", "--window", id, "--delay", "30", "typed"}));
    EXPECT_TRUE(waitUntil([&] { return text->string() == "# Plan\ntyped"; }))
        << text->string().toStdString();
}

} // namespace
} // namespace quillmar::test
