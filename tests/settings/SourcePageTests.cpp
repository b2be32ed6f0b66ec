/*
 * Exercises the page that lists note sources: adding, renaming, deleting, reordering, choosing a
 * folder and choosing an emoji. Each test starts with the two default sources at rows 0 and 1, so
 * the first added source is row 2. Tests act through the page and then compare the widgets with
 * SourceService, the stored preferences and the number of sourceListUpdated notifications. Default
 * sources can be given an emoji and be reordered, but refuse the other changes.
 */
#include "SettingsTestEnvironment.h"
#include "platform/core/UserDefaults.h"
#include "settings/SettingSourceViewController.h"
#include "settings/SourceListWidget.h"
#include "storage/Notifications.h"
#include "storage/SectionModel.h"
#include "storage/SourceService.h"
#include "support/TestSupport.h"
#include "theme/EmojiChooser.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

namespace quillmar {
namespace {

class SourcePageTests : public test::SettingsTest {
protected:
    SourcePageTests() {
        page.setAlertPresenter([this](const QString& title, const QString& text) {
            alerts.append(title + ": " + text);
        });
        page.view();
    }

    static QList<std::shared_ptr<SectionModel>> ordered() {
        return SourceService::shared().orderedSections();
    }
    // Reads the names from the preferences and not from the service, so it shows what was really
    // saved. Only added sources are recorded there; with no stored list the result is empty.
    static QStringList storedNames() {
        QStringList names;
        for (const QVariant& record :
             UserDefaults::standard()->arrayForKey("source_sections").value_or(QVariantList())) {
            names.append(record.toMap().value("name").toString());
        }
        return names;
    }
    // Opens the context menu of a row and triggers an action by position: in these tests 0 starts
    // the emoji input and 3 deletes. A failed ASSERT leaves only this helper, not the test that
    // called it.
    void triggerMenu(int row, int actionIndex) {
        QMenu* menu = page.contextMenuForRow(row);
        ASSERT_NE(menu, nullptr);
        menu->actions().at(actionIndex)->trigger();
    }
    // Acts on the source being shown. setText() alone does not emit editingFinished, so the end of
    // editing is signalled here.
    void rename(const QString& name) {
        page.nameField()->setText(name);
        emit page.nameField()->editingFinished();
    }

    SettingSourceViewController page;
    QStringList alerts;
    test::TemporaryFolder folder;
};

TEST_F(SourcePageTests, ListsTheDefaultSourcesAndShowsTheFirst) {
    ASSERT_EQ(page.sourceList()->count(), 2);
    EXPECT_EQ(page.shownSection()->id(), "default_icloud");
    EXPECT_FALSE(page.nameField()->isEnabled());
    EXPECT_FALSE(page.deleteButton()->isEnabled());
    EXPECT_FALSE(page.pathButton()->isEnabled());
    EXPECT_TRUE(page.emojiButton()->isEnabled());
    EXPECT_FALSE(page.resetEmojiButton()->isEnabled());
    // Two rows of 36 plus 8 give 80.
    EXPECT_EQ(page.listHeight(), 2 * 36 + 8);
}

TEST_F(SourcePageTests, AddingASourceAppendsAndSelectsUntitledAndGrowsTheListUpToFiveRows) {
    page.addButton()->click();
    ASSERT_EQ(page.sourceList()->count(), 3);
    EXPECT_EQ(page.sourceList()->currentRow(), 2);
    EXPECT_EQ(page.shownSection()->name(), "Untitled");
    EXPECT_TRUE(page.shownSection()->editable());
    EXPECT_EQ(page.pathLabel()->text(), QDir::home().filePath("Documents/Quillmar/Data"));
    // The list has three rows but only one stored record, since the default sources are not saved
    // here.
    EXPECT_EQ(storedNames(), QStringList{"Untitled"});
    EXPECT_EQ(posted(notifications::sourceListUpdated), 1);
    EXPECT_EQ(page.listHeight(), 3 * 36 + 8);
    // Four more sources make 2 + 1 + 4 = 7 rows.
    for (int count = 0; count < 4; ++count) {
        page.addSource();
    }
    EXPECT_EQ(page.sourceList()->count(), 7);
    // The height stops growing at five rows: 5 * 36 + 8 = 188, although seven are listed.
    EXPECT_EQ(page.listHeight(), 188);
}

TEST_F(SourcePageTests, ContextMenuDeleteRemovesTheClickedRowAndKeepsTheSelection) {
    page.addSource();
    page.addSource();
    // An added source is selected at once, so this renames the one at row 3.
    rename("Second");
    page.selectSource(2);
    const QString selected = page.shownSection()->id();
    // Deletes row 3 while row 2 is selected. The command must act on the clicked row, and the
    // selection must stay on "Untitled".
    triggerMenu(3, 3);
    ASSERT_EQ(page.sourceList()->count(), 3);
    EXPECT_EQ(page.shownSection()->id(), selected);
    EXPECT_EQ(page.sourceList()->currentRow(), 2);
    EXPECT_EQ(storedNames(), QStringList{"Untitled"});
}

TEST_F(SourcePageTests, DeletingTheSelectedSourceSelectsTheRowThatTookItsPlace) {
    page.addSource();
    rename("A");
    page.addSource();
    rename("B");
    page.addSource();
    rename("C");
    // A, B and C are at rows 2, 3 and 4. Deleting B moves C up to row 3, where it becomes the
    // selection.
    page.selectSource(3);
    page.deleteButton()->click();
    EXPECT_EQ(page.shownSection()->name(), "C");
    // C is now the last row, so no row follows to take its place and the selection moves up to A.
    page.deleteButton()->click();
    EXPECT_EQ(page.shownSection()->name(), "A");
    EXPECT_EQ(storedNames(), QStringList{"A"});
    EXPECT_EQ(ordered().size(), 3);
}

TEST_F(SourcePageTests, DefaultSourcesRefuseDeletingRenamingAndNewFolders) {
    const auto iCloud = ordered()[0];
    const QString path = iCloud->path();
    // Row 0 is also the source shown from the start, so the rename and folder calls below act on
    // the same default source.
    triggerMenu(0, 3);
    page.renameSource(); // unchanged text does nothing
    page.nameField()->setText("Renamed");
    page.renameSource();
    page.chooseFolder();
    EXPECT_EQ(alerts, (QStringList{"Error: Default section cannot be deleted",
                                   "Error: Default section cannot be renamed",
                                   "Error: Default section cannot be changed"}));
    // The refused text does not stay in the field; the source's real name is put back.
    EXPECT_EQ(page.nameField()->text(), iCloud->name());
    EXPECT_EQ(ordered().size(), 2);
    EXPECT_EQ(ordered()[0]->path(), path);
    EXPECT_EQ(posted(notifications::sourceListUpdated), 0);
}

TEST_F(SourcePageTests, RenamingStoresTheNameAsTypedIncludingAnEmptyOne) {
    page.addSource();
    rename(" Work notes ");
    EXPECT_EQ(storedNames(), QStringList{" Work notes "});
    EXPECT_EQ(page.detailHeading()->text(), " Work notes ");
    // An empty name is stored as such and not replaced by "Untitled".
    rename("");
    EXPECT_EQ(storedNames(), QStringList{""});
    EXPECT_EQ(ordered()[2]->name(), "");
    // One notification for adding the source and one for each of the two renames.
    EXPECT_EQ(posted(notifications::sourceListUpdated), 3);
}

TEST_F(SourcePageTests, ChoosingAFolderStoresOnlyAnExistingFolder) {
    page.addSource();
    // A path that exists but is a file must be refused just like no choice at all.
    const QString notFolder = folder.write("file.md", "x");
    page.setFolderChooser([&](const QString&) { return std::optional(notFolder); });
    page.chooseFolder();
    // An empty optional means that the user chose nothing.
    page.setFolderChooser([](const QString&) { return std::optional<QString>(); });
    page.chooseFolder();
    EXPECT_EQ(ordered()[2]->path(), QDir::home().filePath("Documents/Quillmar/Data"));

    QString offered;
    // The chooser is given the source's present folder as the place to start.
    page.setFolderChooser([&](const QString& start) {
        offered = start;
        return std::optional(folder.path());
    });
    page.chooseFolder();
    EXPECT_EQ(offered, QDir::home().filePath("Documents/Quillmar/Data"));
    EXPECT_EQ(ordered()[2]->path(), folder.path());
    EXPECT_EQ(page.pathLabel()->text(), folder.path());
    // The added source is third in the list but first in the stored records, which leave out the
    // defaults.
    EXPECT_EQ(UserDefaults::standard()
                  ->arrayForKey("source_sections")
                  .value_or(QVariantList())
                  .value(0)
                  .toMap()
                  .value("path"),
              folder.path());
}

TEST_F(SourcePageTests, ChosenEmojiBecomesTheIconAndDefaultIconRemovesIt) {
    // A default source is used on purpose: its emoji can be changed although its name and folder
    // cannot.
    page.selectSource(1);
    page.emojiButton()->click();
    EmojiChooser* chooser = page.emojiChooser();
    ASSERT_NE(chooser, nullptr);
    chooser->searchField()->setText("red apple");
    // choose(0) takes the first emoji shown, so the search result is checked before it is used.
    ASSERT_EQ(chooser->shownEmoji().value(0), QString::fromUtf8("\xF0\x9F\x8D\x8E"));
    chooser->choose(0);
    EXPECT_EQ(page.shownSection()->emoji(), QString::fromUtf8("\xF0\x9F\x8D\x8E"));
    EXPECT_EQ(page.emojiButton()->text(), QString::fromUtf8("\xF0\x9F\x8D\x8E"));
    EXPECT_TRUE(page.resetEmojiButton()->isEnabled());
    // Emoji are kept in a dictionary of their own, keyed by source id, which also serves default
    // sources that have no record in source_sections.
    EXPECT_EQ(
        UserDefaults::standard()->dictionaryForKey("source_section_emoji")->value("default_local"),
        QString::fromUtf8("\xF0\x9F\x8D\x8E"));
    // The chooser may go away only after the event loop has run, so its disappearance is waited
    // for.
    EXPECT_TRUE(test::waitUntil([&] { return page.emojiChooser() == nullptr; }));

    page.resetEmojiButton()->click();
    EXPECT_FALSE(page.shownSection()->emoji());
    EXPECT_FALSE(page.resetEmojiButton()->isEnabled());
    EXPECT_EQ(page.emojiButton()->text(), QString::fromUtf8("Choose Emoji\u2026"));
    // Passes whether the whole dictionary is gone or only this source's entry.
    EXPECT_FALSE(UserDefaults::standard()
                     ->dictionaryForKey("source_section_emoji")
                     .value_or(QVariantMap())
                     .contains("default_local"));
}

TEST_F(SourcePageTests, DeletingTheSourceOfAnEmojiInputEndsTheInput) {
    page.addSource();
    // Starts the emoji input for the added source at row 2, which is also the one shown and so the
    // one deleteSource() removes.
    triggerMenu(2, 0);
    ASSERT_NE(page.emojiChooser(), nullptr);
    page.deleteSource();
    EXPECT_TRUE(test::waitUntil([&] { return page.emojiChooser() == nullptr; }));
    EXPECT_EQ(ordered().size(), 2);
}

TEST_F(SourcePageTests, ContextMenuCommandsFindTheirSourceAfterItWasRenamed) {
    page.addSource();
    // The menu is made before the rename and used after it, so its commands must not depend on the
    // name the source had then.
    QMenu* menu = page.contextMenuForRow(2);
    rename("Renamed");
    menu->actions().at(3)->trigger();
    EXPECT_EQ(ordered().size(), 2);
    EXPECT_EQ(storedNames(), QStringList());
}

TEST_F(SourcePageTests, DroppingASourceReordersAndStoresTheOrder) {
    page.addSource();
    const QString first = ordered()[0]->id();
    // The target is a position between rows, counted before the source is taken out. Moving row 0
    // to position 3 therefore puts it at row 2, the end of the three.
    EXPECT_TRUE(page.acceptDrop(first, 3));
    EXPECT_EQ(ordered()[2]->id(), first);
    // The dropped source becomes the selected one, although the added source was selected before.
    EXPECT_EQ(page.shownSection()->id(), first);
    EXPECT_EQ(page.sourceList()->currentRow(), 2);
    EXPECT_EQ(UserDefaults::standard()->stringArrayForKey("source_section_order")->last(), first);
    // One notification for adding and one for the drop.
    EXPECT_EQ(posted(notifications::sourceListUpdated), 2);

    const auto orderBefore = UserDefaults::standard()->stringArrayForKey("source_section_order");
    // A drop that changes nothing is still accepted and still posts, but the stored order stays
    // the same.
    EXPECT_TRUE(page.acceptDrop(first, 99)); // clamped: its own place
    EXPECT_EQ(UserDefaults::standard()->stringArrayForKey("source_section_order"), orderBefore);
    EXPECT_EQ(posted(notifications::sourceListUpdated), 3);
    // An id that belongs to no source is refused and posts nothing.
    EXPECT_FALSE(page.acceptDrop("no-such-id", 0));
    EXPECT_EQ(posted(notifications::sourceListUpdated), 3);
}

TEST_F(SourcePageTests, DraggedRowsCarryTheSourceIdUnderTheSourceType) {
    SourceListWidget* list = page.sourceList();
    // The caller owns the returned data, so it is held in a unique_ptr. It carries the id, which
    // acceptDrop() takes to find the source, and not the row or name.
    std::unique_ptr<QMimeData> data(list->mimeData({list->item(1)}));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data("com.corvantis.Quillmar.source-section"), "default_local");
}

} // namespace
} // namespace quillmar
