/*
 * Checks how the note pane treats [[name]] links: typing one lists matching notes or offers to
 * create one, clicking one previews its note, and the text menu gains an Add entry where markdown
 * can be inserted. The tests write files into the temporary source folder, open one through
 * NotePaneFixture and drive the text view with key events. They then read the outcome from the
 * note controller, its finder window and the disk.
 */
#include "NotePaneFixture.h"
#include "documents/FileFinderWindow.h"
#include "markdown/MDFileLinkResolver.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace quillmar::test {
namespace {

class NoteLinkedFilesTests : public NotePaneFixture {
protected:
    void SetUp() override {
        NotePaneFixture::SetUp();
        // With the open note in a subfolder, a test can tell a file created beside it from one
        // created at the root of the source.
        ASSERT_TRUE(QDir(source.path()).mkpath("Trips"));
    }

    // Opens Trips/Plan.md holding text, with the caret at its end.
    void openPlan(const QByteArray& text) {
        source.write("Trips/Plan.md", text);
        openFile("Trips/Plan.md");
        textView()->setFocus(Qt::OtherFocusReason);
        // A range of length zero is a bare caret: for "See " it is Range(4, 0), so what is typed
        // next is appended.
        textView()->setSelectedRange(Range(textView()->string().size(), 0));
    }

    QStringList rowTitles() const {
        QStringList titles;
        // No window means no list, which gives no titles, so a comparison fails plainly instead of
        // dereferencing null.
        if (FileFinderWindow* finder = note()->fileFinderWindow()) {
            for (const auto& action : finder->actions()) {
                titles.append(FileFinderWindow::title(action));
            }
        }
        return titles;
    }

    QStringList menuTitles() {
        QMenu menu;
        menu.addAction("Cut");
        note()->textViewWillShowMenu(textView(), menu);
        // The second call on the same menu shows that the hook does not add its entries twice.
        note()->textViewWillShowMenu(textView(), menu);
        QStringList titles;
        for (QAction* action : menu.actions()) {
            titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return titles;
    }
};

TEST_F(NoteLinkedFilesTests, TypingALinkListsMatchingNotesInAnyCase) {
    source.write("Trips/Café Plans.md", "");
    source.write("CAFE.md", "");
    source.write("cafeteria.txt", "");
    // With Café Plans and CAFE these ten make twelve markdown matches, enough to fill the list up
    // to autocompleteLimit.
    for (int index = 0; index < 10; ++index) {
        source.write(QStringLiteral("Cafe %1.md").arg(index), "");
    }
    openPlan("See ");
    type("[[cafe");
    ASSERT_NE(note()->fileFinderWindow(), nullptr);
    EXPECT_TRUE(note()->fileFinderWindow()->isShowed());
    EXPECT_EQ(rowTitles().size(), NoteViewController::autocompleteLimit);

    // Only markdown notes, whatever the case and accents of the term.
    const auto actions = note()->autocompleteActions("CAFÉ PL");
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(FileFinderWindow::title(actions.front()), "Café Plans");

    // Moving the caret away closes the list.
    QTest::keyClick(textView(), Qt::Key_Left);
    // The text is "See [[cafe", so two steps left put the caret after "ca". It is still inside the
    // unfinished link, yet the list must be gone.
    QTest::keyClick(textView(), Qt::Key_Left);
    EXPECT_EQ(note()->fileFinderWindow(), nullptr);
}

TEST_F(NoteLinkedFilesTests, CreateRowMakesTheNoteBesideTheOpenOne) {
    openPlan("");
    // The spaces around the name are deliberate: the row, the file name and the completed text
    // must all come out trimmed. No other note matches, so creating is the only row.
    type("[[ Lisbon ");
    EXPECT_EQ(rowTitles(), QStringList{"Create note \u201cLisbon\u201d"});
    QTest::keyClick(textView(), Qt::Key_Return);
    EXPECT_TRUE(QFile::exists(sourcePath("Trips/Lisbon.md")));
    // The typed term is replaced as a whole, and the closing brackets are left to the person; the
    // test types them next.
    EXPECT_EQ(textView()->string(), "[[Lisbon");
    EXPECT_EQ(note()->fileFinderWindow(), nullptr);

    // Now the list offers the new note itself.
    type("]] and [[Lisb");
    EXPECT_EQ(rowTitles(), QStringList{"Lisbon"});
}

TEST_F(NoteLinkedFilesTests, CreatedNamesCountUpWhenTaken) {
    source.write("Trips/Porto.md", "exists");
    openPlan("");
    // The offered row names a note to create even though a file of that name
    // appeared since the list was made.
    type("[[Port");
    ASSERT_EQ(rowTitles().size(), 1);
    // Applied directly, since the list need not offer to create a name that exists. The number
    // goes before the extension, Porto.1.md, and the existing file keeps its bytes.
    note()->applyAutocompleteAction(LinkedFileCreateAction{"Porto"});
    EXPECT_TRUE(QFile::exists(sourcePath("Trips/Porto.1.md")));
    EXPECT_EQ(source.read("Trips/Porto.md"), "exists");
}

TEST_F(NoteLinkedFilesTests, ClickingALinkPreviewsItsNoteWithOpen) {
    source.write("Trips/Lisbon.md", "# Lisbon\n");
    QList<QUrl> opened;
    // The pane receives its environment when it is built, so adding the openLinkedNote callback
    // means building it again and putting the new view into the window.
    pane.reset();
    auto env = environment();
    env.note.openLinkedNote = [&](const QUrl& url) { opened.append(url); };
    pane = std::make_unique<MainViewController>(std::move(env));
    window->layout()->addWidget(pane->view());
    openPlan("Go to [[Lisbon]]");

    // Index 9 of "Go to [[Lisbon]]" is the "i" of the name, inside the link. Returning true says
    // that the note handled the click.
    EXPECT_TRUE(note()->textViewClickedOnLink(textView(), MDFileLinkResolver::link("Lisbon"), 9));
    ASSERT_NE(note()->linkedFilePreview(), nullptr);
    EXPECT_TRUE(note()->linkedFilePreview()->isPreviewMode());
    EXPECT_EQ(note()->linkedFilePreview()->textView()->string(), "# Lisbon\n");
    EXPECT_FALSE(note()->linkedFilePreview()->textView()->isEditable());

    auto* open = note()->linkedFilePreviewPopover()->findChild<QPushButton*>();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "Open");
    open->click();
    // Comparing the whole list also proves that one click opens the note exactly once.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(sourcePath("Trips/Lisbon.md"))});

    // A web link is left to the view.
    EXPECT_FALSE(note()->textViewClickedOnLink(textView(), QUrl("https://example.org"), 0));
}

TEST_F(NoteLinkedFilesTests, AddMenuOnlyWhereMarkdownCanBeInserted) {
    openPlan("text");
    const QStringList titles = menuTitles();
    // Stops the test before the indexing below could run past the end of a shorter list.
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles[0], "Add");
    EXPECT_EQ(titles[1], "-");
    EXPECT_EQ(titles[2], "Cut");

    source.write("plain.txt", "text");
    openFile("plain.txt");
    // The helper asks for the shown note anew, so this tests the plain text file and not the
    // markdown note opened before.
    EXPECT_EQ(menuTitles(), QStringList{"Cut"});
}

} // namespace
} // namespace quillmar::test
