#include "SidebarHandFixture.h"
#include "WindowInput.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "platform/text/LayoutManager.h"
#include "sidebar/outline/LeftSidebarViewController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "storage/ItemNames.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

// What the sidebar shows and where the keys go while a person works with
// notes through the window: the rows the application chooses for them, where
// new items go, and what a rename leaves behind.
class SidebarSelectionTest : public SidebarHandTest {
protected:
    // Forty closed folders, each with a note, fill the outline well beyond
    // the window.
    void writeManyFolders() const {
        for (int index = 0; index < 40; ++index) {
            writeFile(QStringLiteral("Documents/Quillmar/Folder %1/note.md")
                          .arg(index, 2, 10, QLatin1Char('0')),
                      "x");
        }
    }
    QString folder(int index) const {
        return notesFolder() + QStringLiteral("/Folder %1").arg(index, 2, 10, QLatin1Char('0'));
    }

    NoteTextView* shownText() const {
        NoteViewController* note = app().mainViewController().shownNote();
        return note ? note->textView() : nullptr;
    }
    bool keysAreIn(const QWidget* widget) const {
        QWidget* focus = QApplication::focusWidget();
        return widget && focus && (focus == widget || widget->isAncestorOf(focus));
    }

    void expectChosenAndInView(const QString& path) {
        EXPECT_TRUE(waitUntil([&] { return openedPath() == path; })) << openedPath().toStdString();
        EXPECT_TRUE(waitUntil([&] {
            return selectedPaths() == QStringList{path} &&
                   isInView(outline().visualRect(rowAt(path)));
        })) << selectedPaths().join(", ").toStdString();
    }
};

// A note chosen in the quick-open panel, then a note opened from a link's
// preview: each shows selected in the sidebar, the folder that holds it
// opened and its row scrolled clear of the search field.
TEST_F(SidebarSelectionTest, NotesOpenedFromQuickOpenAndALinkShowChosenInTheSidebar) {
    writeManyFolders();
    const QString plan = folder(0) + "/Plan.md";
    writeFile("Documents/Quillmar/Folder 00/Plan.md", "Go to [[Lisbon]]\n");
    const QString lisbon = folder(39) + "/Lisbon.md";
    writeFile("Documents/Quillmar/Folder 39/Lisbon.md", "# Lisbon\n");
    launchShown({folder(0), folder(39)});

    openQuickly("Lisbon");
    expectChosenAndInView(lisbon);

    openQuickly("Plan");
    expectChosenAndInView(plan);
    ASSERT_TRUE(
        waitUntil([&] { return shownText() && shownText()->string() == "Go to [[Lisbon]]\n"; }));
    NoteTextView* text = shownText();
    const QRectF name = textRect(text, Range(10, 3));
    ASSERT_TRUE(hand.click(*text->viewport(), name.center().toPoint()));
    QPushButton* open = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (open = shownButton(window(), "Open")) != nullptr; }));
    ASSERT_TRUE(hand.click(*open, open->rect().center()));
    expectChosenAndInView(lisbon);
}

// Quick open has listed the notes once; then a note is carried into a folder
// and another one made and named, both in the window: quick open finds each
// where it is now and opens it there.
TEST_F(SidebarSelectionTest, QuickOpenFindsNotesMovedOrMadeSinceItListedThem) {
    const QString trips = notesFolder() + "/Trips";
    const QString lisbon = notesFolder() + "/Lisbon.md";
    writeFile("Documents/Quillmar/Trips/Porto.md", "# Porto\n");
    writeFile("Documents/Quillmar/Lisbon.md", "# Lisbon\n");
    launchShown({trips, lisbon});
    openQuickly("Lisbon");
    expectChosenAndInView(lisbon);

    ASSERT_TRUE(hand.drag(*outline().viewport(), outline().visualRect(rowAt(lisbon)).center(),
                          {{outline().viewport(), outline().visualRect(rowAt(trips)).center(),
                            [&] { return outline().isExpanded(rowAt(trips)); }}}));
    const QString moved = trips + "/Lisbon.md";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(moved); }));
    ASSERT_TRUE(waitUntil([&] { return openedPath() == moved; }));
    ASSERT_TRUE(pressKeys({"ctrl+n"}));
    ASSERT_TRUE(waitUntil([&] { return renameField() != nullptr; }));
    ASSERT_TRUE(typeText("Madrid"));
    ASSERT_TRUE(pressKeys({"Return"}));
    const QString made = trips + "/Madrid.md";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(made) && renameField() == nullptr; }));

    openQuickly("Lisbon");
    expectChosenAndInView(moved);
    EXPECT_TRUE(waitUntil([&] { return shownText() && shownText()->string() == "# Lisbon\n"; }));
    openQuickly("Madrid");
    expectChosenAndInView(made);
}

// A folder made far down the list is named in a field the person sees.
TEST_F(SidebarSelectionTest, ANewFolderFarDownIsNamedInView) {
    writeManyFolders();
    const QString last = notesFolder() + "/last.md";
    writeFile("Documents/Quillmar/last.md", "# Last\n");
    launchShown({last});
    openQuickly("last");
    expectChosenAndInView(last);

    ASSERT_TRUE(pressKeys({"ctrl+shift+n"}));
    ASSERT_TRUE(waitUntil([&] { return renameField() != nullptr; }));
    const QString made = notesFolder() + "/Untitled";
    EXPECT_TRUE(QFileInfo(made).isDir());
    EXPECT_EQ(renameField()->text(), "Untitled");
    EXPECT_TRUE(isInView(renameField()->geometry()));
    EXPECT_TRUE(isInView(outline().visualRect(rowAt(made))));
}

// With a note inside a closed folder open (from a search, from quick open, or
// just made there), every command that makes something new, from the menu
// bar, the sidebar's Add button and the sidebar's menu, makes it in that
// folder.
TEST_F(SidebarSelectionTest, NewItemsGoIntoTheFolderOfTheOpenNote) {
    const QString folder = notesFolder() + "/Folder";
    const QString inner = folder + "/inner.md";
    writeFile("Documents/Quillmar/Folder/inner.md", "# Inner gamma\n");
    writeFile("Documents/Quillmar/top.md", "# Top\n");
    launchShown({folder});

    QLineEdit* search = app().leftSidebarViewController().searchField();
    const auto openFromSearch = [&] {
        ASSERT_TRUE(hand.click(*search, search->rect().center()));
        ASSERT_TRUE(typeText("gamma"));
        ASSERT_TRUE(waitUntil([&] { return outline().searchSummary() == "1 result in 1 item"; }));
        ASSERT_TRUE(pressKeys({"Return"}));
        ASSERT_TRUE(waitUntil([&] { return openedPath() == inner; }));
        ASSERT_TRUE(hand.click(*search, search->rect().center()));
        ASSERT_TRUE(pressKeys({"Escape"}));
        ASSERT_TRUE(waitUntil([&] { return !outline().isShowingSearchResults(); }));
    };
    QMenuBar* bar = window().menuBar();
    QAction* file = bar->actions().first();
    QToolButton* add = app().leftSidebarViewController().addButton();
    struct Case {
        const char* title;
        // How the note is opened; none: the item made last stays open.
        std::function<void()> open;
        std::function<void()> command;
        QString made;
        // Typed into the name field, with Return; none: Escape keeps the
        // name. A chat is not named.
        QString name;
    };
    const Case cases[] = {
        {"a search's note, Ctrl+N", openFromSearch, [] { ASSERT_TRUE(pressKeys({"ctrl+n"})); },
         folder + "/Untitled.md", "Plan"},
        {"a quick-opened note, Add > Note", [&] { openQuickly("inner"); },
         [&] {
             ASSERT_TRUE(hand.chooseFromMenu(*add, add->rect().center(), 1, add->menu(), {"Note"}));
         },
         folder + "/Untitled.md", ""},
        {"File > New > Chat",
         {},
         [&] {
             ASSERT_TRUE(hand.chooseFromMenu(*bar, bar->actionGeometry(file).center(), 1,
                                             file->menu(), {"New", "Chat"}));
         },
         folder + "/Untitled.llm",
         ""},
        {"the open chat's menu > New > Kanban",
         {},
         [&] {
             ASSERT_TRUE(chooseFromRowMenu(rowAt(folder + "/Untitled.llm"), {"New", "Kanban"}));
         },
         folder + "/Untitled.kanban",
         "Tasks"},
        {"Ctrl+Shift+N",
         {},
         [] { ASSERT_TRUE(pressKeys({"ctrl+shift+n"})); },
         folder + "/Untitled",
         ""},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.title);
        if (step.open) {
            step.open();
        }
        step.command();
        ASSERT_TRUE(waitUntil([&] { return rowAt(step.made).isValid(); }));
        EXPECT_TRUE(QFileInfo::exists(step.made));
        if (step.made.endsWith(".llm")) {
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return renameField() != nullptr; }));
        if (step.name.isEmpty()) {
            ASSERT_TRUE(pressKeys({"Escape"}));
        } else {
            ASSERT_TRUE(typeText(step.name));
            ASSERT_TRUE(pressKeys({"Return"}));
        }
        ASSERT_TRUE(waitUntil([&] { return renameField() == nullptr; }));
    }
    const auto names = [](const QString& path) {
        return QDir(path)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)
            .join(", ")
            .toStdString();
    };
    EXPECT_EQ(names(notesFolder()), "Folder, top.md");
    EXPECT_EQ(names(folder),
              "inner.md, Plan.md, Tasks.kanban, Untitled, Untitled.llm, Untitled.md");
}

// The folder that holds the open note is renamed from the sidebar's menu
// while the keys are in the note: the note stays chosen at its new path, and
// the keys go back into it.
TEST_F(SidebarSelectionTest, RenamingTheFolderOfTheOpenNoteKeepsItChosenAndTheKeysInIt) {
    const QString folder = notesFolder() + "/Folder";
    const QString inner = folder + "/inner.md";
    writeFile("Documents/Quillmar/Folder/inner.md", "inner\n");
    launchShown({folder});
    outline().expand(rowAt(folder));
    ASSERT_TRUE(waitUntil([&] { return rowAt(inner).isValid(); }));
    openFromSidebar(inner);
    ASSERT_TRUE(waitUntil([&] { return shownText() && shownText()->string() == "inner\n"; }));
    ASSERT_TRUE(hand.click(*shownText()->viewport(),
                           textRect(shownText(), Range(5, 0)).center().toPoint()));
    ASSERT_TRUE(waitUntil([&] { return keysAreIn(shownText()); }));

    ASSERT_TRUE(chooseFromRowMenu(rowAt(folder), {"Rename"}));
    ASSERT_TRUE(waitUntil([&] { return renameField() != nullptr; }));
    ASSERT_TRUE(pressKeys({"ctrl+a"}));
    ASSERT_TRUE(typeText("Renamed"));
    ASSERT_TRUE(pressKeys({"Return"}));

    const QString moved = notesFolder() + "/Renamed/inner.md";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(moved); }));
    EXPECT_TRUE(waitUntil([&] { return selectedPaths() == QStringList{moved}; }))
        << selectedPaths().join(", ").toStdString();
    EXPECT_EQ(openedPath(), moved);
    EXPECT_TRUE(waitUntil([&] { return keysAreIn(shownText()); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
    ASSERT_TRUE(typeText("!"));
    EXPECT_TRUE(waitUntil([&] { return shownText()->string() == "inner!\n"; }))
        << shownText()->string().toStdString();
}

// The person puts the caret inside the note they read, then renames it with
// F2 in the sidebar: the renamed note keeps its caret, and what they type
// next goes there, not in front of its heading.
TEST_F(SidebarSelectionTest, TheNoteRenamedWithF2KeepsItsCaret) {
    const QByteArray text = "# Trip\n\nPack the tent.\n";
    const QString trip = writeFile("Documents/Quillmar/Trip.md", text).toLocalFile();
    const QString renamed = notesFolder() + "/Journey.md";
    launchShown({trip});
    openFromSidebar(trip);
    ASSERT_TRUE(waitUntil([&] { return shownText() && shownText()->string() == text; }));
    ASSERT_TRUE(hand.click(*shownText()->viewport(),
                           textRect(shownText(), Range(12, 0)).center().toPoint()));
    ASSERT_TRUE(waitUntil([&] { return keysAreIn(shownText()); }));

    ASSERT_TRUE(clickRow(rowAt(trip)));
    ASSERT_TRUE(waitUntil([&] { return keysAreIn(&outline()); }));
    ASSERT_TRUE(pressKeys({"F2"}));
    ASSERT_TRUE(waitUntil([&] { return renameField() != nullptr; }));
    ASSERT_TRUE(pressKeys({"ctrl+a"}));
    ASSERT_TRUE(typeText("Journey"));
    ASSERT_TRUE(pressKeys({"Return"}));
    ASSERT_TRUE(waitUntil([&] { return openedPath() == renamed && keysAreIn(shownText()); }))
        << openedPath().toStdString();

    ASSERT_TRUE(typeText(" up"));
    EXPECT_TRUE(waitUntil([&] { return readFile(renamed) == "# Trip\n\nPack up the tent.\n"; }))
        << readFile(renamed).toStdString();
}

// How the person renames a note: F2 on the row of the note they read, or
// Rename in the context menu of a row they do not.
struct PersonRename {
    const char* name;
    bool ofShownNote;
};

void PrintTo(const PersonRename& rename, std::ostream* out) {
    *out << rename.name;
}

class PersonRenameTest : public SidebarSelectionTest,
                         public testing::WithParamInterface<PersonRename> {};

// A note the person renames opens under its new name, and the keys go to its
// text: what they type next is in the note on disk. Renames kept from
// opening anything (as a chat's title from the background must) left the
// row's note unopened, and after F2 the keys in the sidebar.
TEST_P(PersonRenameTest, TheRenamedNoteOpensAndTakesTheKeys) {
    const QString shown = notesFolder() + "/shown.md";
    const QString other = notesFolder() + "/other.md";
    const QString renamed = notesFolder() + "/Renamed.md";
    writeFile("Documents/Quillmar/shown.md", "# Shown\n");
    writeFile("Documents/Quillmar/other.md", "# Other\n");
    launchShown({shown, other});
    openFromSidebar(shown);
    ASSERT_TRUE(waitUntil([&] { return shownText() && shownText()->string() == "# Shown\n"; }));

    if (GetParam().ofShownNote) {
        ASSERT_TRUE(keysAreIn(&outline()));
        ASSERT_TRUE(pressKeys({"F2"}));
    } else {
        ASSERT_TRUE(chooseFromRowMenu(rowAt(other), {"Rename"}));
    }
    ASSERT_TRUE(waitUntil([&] { return renameField() != nullptr; }));
    ASSERT_TRUE(pressKeys({"ctrl+a"}));
    ASSERT_TRUE(typeText("Renamed"));
    ASSERT_TRUE(pressKeys({"Return"}));

    const QByteArray text = GetParam().ofShownNote ? "# Shown\n" : "# Other\n";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(renamed); }));
    EXPECT_TRUE(waitUntil([&] {
        return openedPath() == renamed && shownText() &&
               shownText()->string() == QString::fromUtf8(text);
    })) << openedPath().toStdString();
    EXPECT_TRUE(waitUntil([&] { return selectedPaths() == QStringList{renamed}; }))
        << selectedPaths().join(", ").toStdString();
    ASSERT_TRUE(waitUntil([&] { return keysAreIn(shownText()); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
    shownText()->setSelectedRange(Range(text.size(), 0));
    ASSERT_TRUE(typeText("typed"));
    EXPECT_TRUE(waitUntil([&] { return readFile(renamed) == text + "typed"; }))
        << readFile(renamed).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Starts, PersonRenameTest,
                         testing::Values(PersonRename{"F2OnTheShownNote", true},
                                         PersonRename{"ContextMenuOfAnotherRow", false}),
                         [](const testing::TestParamInfo<PersonRename>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace quillmar::test
