#include "ApplicationFixture.h"
#include "Xdotool.h"
#include "documents/FileFinderWindow.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "storage/FileModel.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>

namespace quillmar::test {
namespace {

class LinkPopupXvfbTest : public ApplicationFixture {
protected:
    // Starts the application on the note, whose file holds content, and
    // gives the keyboard to its editor with the caret at the end; none when
    // the note does not show.
    NoteTextView* openWithCaretAtEnd(const QUrl& note, const QByteArray& content) {
        launch({note});
        MainViewController& pane = app().mainViewController();
        if (!waitUntil([&] {
                return pane.shownNote() && pane.shownNote()->textView()->string() == content;
            })) {
            return nullptr;
        }
        NoteTextView* text = pane.shownNote()->textView();
        if (!giveKeyboardTo(*text)) {
            return nullptr;
        }
        text->setSelectedRange(Range(text->string().size(), 0));
        return text;
    }
};

FileFinderWindow* shownFinder(QWidget& window) {
    for (FileFinderWindow* finder : window.findChildren<FileFinderWindow*>())
        if (finder->isShowed() && finder->isVisible())
            return finder;
    return nullptr;
}

// Typed wiki link under a real X server: the list shows inside the main
// window, under the caret, never takes the focus, takes the arrows and
// Escape, and lets other keys type on; a click outside closes it and still
// places the caret.
TEST_F(LinkPopupXvfbTest, TheLinkPopupTakesArrowsWhileTheEditorKeepsFocusAndTyping) {
    for (int index = 0; index < 10; ++index)
        writeFile(QStringLiteral("Documents/Quillmar/Target %1.md").arg(index), "x");
    const QByteArray content = "Links\n";
    const QUrl note = writeFile("Documents/Quillmar/Plan.md", content);
    NoteTextView* text = openWithCaretAtEnd(note, content);
    ASSERT_TRUE(text);
    const QString id = QString::number(window().winId());

    ASSERT_TRUE(xdotool({"type", "--window", id, "--delay", "30", "[[Targ"}));
    ASSERT_TRUE(waitUntil([&] { return text->string().endsWith(QStringLiteral("[[Targ")); }));
    ASSERT_TRUE(waitUntil([&] { return shownFinder(window()) != nullptr; }));
    FileFinderWindow* finder = shownFinder(window());
    EXPECT_EQ(finder->actions().size(), 8);
    EXPECT_TRUE(window().rect().contains(finder->geometry()));
    EXPECT_EQ(QApplication::focusWidget(), text);
    EXPECT_EQ(QApplication::activeWindow(), &window());

    ASSERT_TRUE(xdotool({"key", "--window", id, "Down", "Down"}));
    EXPECT_TRUE(waitUntil([&] { return finder->selectedIndex() == 2; }));
    ASSERT_TRUE(xdotool({"type", "--window", id, "--delay", "30", "et"}));
    EXPECT_TRUE(waitUntil([&] { return text->string().endsWith(QStringLiteral("[[Target")); }));
    EXPECT_EQ(QApplication::focusWidget(), text);

    // A click in the text outside the list closes it and places the caret.
    // The list may be deleted once it closes.
    const QPointer<FileFinderWindow> current = shownFinder(window());
    ASSERT_NE(current, nullptr);
    const QPoint inText = text->viewport()->mapTo(&window(), QPoint(2, 2));
    ASSERT_TRUE(xdotool({"mousemove", "--window", id, QString::number(inText.x()),
                         QString::number(inText.y()), "click", "1"}));
    EXPECT_TRUE(waitUntil([&] { return !current || !current->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return text->selectedRange() == Range(0, 0); }));
    EXPECT_EQ(QApplication::focusWidget(), text);
    EXPECT_TRUE(text->string().endsWith(QStringLiteral("[[Target")));
}

// A link chosen from the list, with the link left open: the list stays
// closed there, even when the caret leaves the link and comes back, so the
// next Return is the editor's new line; no note is made and the pane stays
// on the note. An edit there brings the list back.
TEST_F(LinkPopupXvfbTest, AfterAChoiceTheListStaysClosedUntilTheLinkIsEdited) {
    writeFile("Documents/Quillmar/Roadmap.md", "# Roadmap\n");
    const QByteArray content = "Links\n";
    const QUrl note = writeFile("Documents/Quillmar/Plan.md", content);
    NoteTextView* text = openWithCaretAtEnd(note, content);
    ASSERT_TRUE(text);
    MainViewController& pane = app().mainViewController();
    NoteViewController* shown = pane.shownNote();
    const QString id = QString::number(window().winId());
    const QStringList notesBefore = QDir(notesFolder()).entryList(QDir::Files);

    ASSERT_TRUE(xdotool({"type", "--window", id, "--delay", "30", "[[Road"}));
    ASSERT_TRUE(waitUntil([&] {
        const FileFinderWindow* finder = shownFinder(window());
        return finder && finder->actions().size() == 1 &&
               FileFinderWindow::title(finder->actions().front()) == "Roadmap";
    }));
    ASSERT_TRUE(xdotool({"key", "--window", id, "Return"}));
    ASSERT_TRUE(waitUntil([&] { return text->string() == "Links\n[[Roadmap"; }));
    const Range endOfLink(15, 0);
    ASSERT_TRUE(xdotool({"key", "--window", id, "Up"}));
    ASSERT_TRUE(waitUntil([&] { return text->selectedRange() != endOfLink; }));
    ASSERT_TRUE(xdotool({"key", "--window", id, "Down"}));
    ASSERT_TRUE(waitUntil([&] { return text->selectedRange() == endOfLink; }));
    // The list follows each caret move at once.
    ASSERT_EQ(shownFinder(window()), nullptr);

    ASSERT_TRUE(xdotool({"key", "--window", id, "Return"}));
    const auto strayNote = [&] {
        return QDir(notesFolder()).entryList(QDir::Files) != notesBefore ||
               pane.shownNote() != shown;
    };
    ASSERT_TRUE(waitUntil([&] { return text->string() != "Links\n[[Roadmap" || strayNote(); }));
    EXPECT_EQ(text->string(), "Links\n[[Roadmap\n");
    EXPECT_FALSE(strayNote());
    EXPECT_EQ(shownFinder(window()), nullptr);

    ASSERT_TRUE(xdotool({"key", "--window", id, "BackSpace"}));
    EXPECT_TRUE(waitUntil([&] { return shownFinder(window()) != nullptr; }));
    EXPECT_EQ(text->string(), "Links\n[[Roadmap");
}

// The create row makes the note, which opens with the keyboard in its
// editor: what is typed next goes into the new note, on screen and on disk,
// and the note with the link keeps the link.
TEST_F(LinkPopupXvfbTest, TypingAfterCreatingALinkedNoteWritesIntoTheNewNote) {
    const QUrl note = writeFile("Documents/Quillmar/Plan.md", "Links\n");
    ASSERT_TRUE(openWithCaretAtEnd(note, "Links\n"));
    MainViewController& pane = app().mainViewController();
    const QString id = QString::number(window().winId());

    ASSERT_TRUE(xdotool({"type", "--window", id, "--delay", "30", "[[Ideas"}));
    ASSERT_TRUE(waitUntil([&] {
        const FileFinderWindow* finder = shownFinder(window());
        return finder && std::holds_alternative<LinkedFileCreateAction>(finder->actions().front());
    }));
    ASSERT_TRUE(xdotool({"key", "--window", id, "Return"}));
    const QString created = notesFolder() + "/Ideas.md";
    const auto createdNote = [&]() -> NoteViewController* {
        NoteViewController* shown = pane.shownNote();
        return shown && shown->fileModel() && shown->fileModel()->url().toLocalFile() == created
                   ? shown
                   : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return createdNote() != nullptr; }));

    ASSERT_TRUE(xdotool({"type", "--window", id, "--delay", "30", "Hello"}));
    ASSERT_TRUE(xdotool({"key", "--window", id, "Return"}));
    ASSERT_TRUE(xdotool({"type", "--window", id, "--delay", "30", "World"}));
    EXPECT_TRUE(waitUntil([&] {
        NoteViewController* shown = createdNote();
        return shown && shown->textView()->string().endsWith("Hello\nWorld");
    }));
    ASSERT_TRUE(createdNote());
    EXPECT_EQ(QApplication::focusWidget(), createdNote()->textView());
    EXPECT_TRUE(waitUntil([&] { return readFile(created).endsWith("Hello\nWorld"); }));
    EXPECT_EQ(readFile(note.toLocalFile()), "Links\n[[Ideas");
}

} // namespace
} // namespace quillmar::test
