/*
 * Checks that the accessors in Settings read, store and announce values as expected, down to the
 * JSON on disk. Each fixture test gets its own temporary defaults.json and installs a UserDefaults
 * over it as the process-wide standard instance. Input arrives either as a whole file through
 * writeFile() or as one key set on the live instance, and results are read back through Settings,
 * the raw defaults or the file text. Calling restart() between a set and a get shows that the
 * value reached the file and not just memory. The last two tests need no fixture, as they only
 * encode, decode and build maps.
 */
#include "platform/core/BackgroundFileWriter.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "storage/Notifications.h"
#include "storage/Settings.h"
#include "support/TestSupport.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace quillmar;
using Settings::ChecklistCheckedPlacement;
using Settings::InterfaceFontOption;

namespace {

// Points the standard user defaults at a file in a temporary folder and
// records every "SettingsChanged".
class SettingsTest : public testing::Test {
protected:
    // The members are constructed before this body runs, so path() can already use the folder. The
    // observer is registered once and restart() swaps only the defaults, so notifications keep
    // arriving in the same list after a restart.
    SettingsTest() {
        restart();
        NotificationCenter::defaultCenter().addObserver(
            &observer, notifications::settingsChanged,
            [this](const Notification& note) { posted.push_back(note.userInfo); });
    }
    // A destructor's body runs before its members are destroyed, so the standard instance is
    // replaced while the temporary folder still exists.
    ~SettingsTest() override { UserDefaults::setStandard(nullptr); }

    QString path() const { return folder.filePath("defaults.json"); }
    // A new standard instance reading the file again, as at the next launch.
    void restart() { UserDefaults::setStandard(std::make_shared<UserDefaults>(path())); }
    void writeFile(const QByteArray& json) {
        // After the writes asked for so far, as another program's would come.
        BackgroundFileWriter::shared().flush();
        folder.write("defaults.json", json);
        // Without a new instance, the accessors would go on asking one that was created before the
        // file changed.
        restart();
    }
    // Asks for the standard instance on each call, so it follows restart(). A pointer kept from
    // before a restart would still refer to the old instance.
    std::shared_ptr<UserDefaults> defaults() const { return UserDefaults::standard(); }

    test::TemporaryFolder folder;
    QObject observer;
    // The userInfo of each notification in the order posted. Nothing clears it within a test, so
    // the sizes the tests expect are running totals.
    std::vector<QVariantMap> posted;
};

} // namespace

TEST_F(SettingsTest, EmptyDefaultsGiveTheDefaultOfEveryAccessor) {
    EXPECT_TRUE(Settings::mcpServerEntries().isEmpty());
    EXPECT_EQ(Settings::interfaceFontOption(), InterfaceFontOption::systemDefault());
    EXPECT_EQ(Settings::interfaceBaseFontSize(), 13);
    EXPECT_EQ(Settings::noteBaseFontSize(), 13);
    EXPECT_TRUE(Settings::hideHub());
    EXPECT_FALSE(Settings::recentSidebarSectionIsHub());
    EXPECT_EQ(Settings::checklistCheckedPlacement(), ChecklistCheckedPlacement::top);
    EXPECT_EQ(Settings::sidebarSearchOptions(), NoteSearchOptions());
    EXPECT_EQ(Settings::defaultVendorOption("openai", "default_model"), std::nullopt);
    EXPECT_TRUE(Settings::vendorModels("openai").isEmpty());
    EXPECT_EQ(Settings::sourceSectionEmoji("notes"), std::nullopt);
}

// The interface size is held to 10 through 24 and the note size to 9 through 34, so 40 reads as 24
// and 8 as 9, while 15.5 keeps its fraction. Values that aren't numbers are not converted: "16"
// gives the default 13 rather than 16, and true gives 13 rather than a clamped 1.
TEST_F(SettingsTest, FontSizeReadersClampNumbersAndTreatOtherValuesAsDefault) {
    struct Case {
        const char* json;
        double interface;
        double note;
    };
    for (const Case& c : {
             Case{R"({"interface_base_font_size": 40, "note_base_font_size": 8})", 24, 9},
             Case{R"({"interface_base_font_size": 5.5, "note_base_font_size": 50.0})", 10, 34},
             Case{R"({"interface_base_font_size": 15.5, "note_base_font_size": 20})", 15.5, 20},
             Case{R"({"interface_base_font_size": "16", "note_base_font_size": true})", 13, 13},
             Case{R"({"interface_base_font_size": null, "note_base_font_size": [14]})", 13, 13},
         }) {
        writeFile(c.json);
        EXPECT_EQ(Settings::interfaceBaseFontSize(), c.interface) << c.json;
        EXPECT_EQ(Settings::noteBaseFontSize(), c.note) << c.json;
    }
}

// Changing one key rewrites the whole file, so keys that weren't touched must keep both value and
// type. Clamping happens on reading only: 30.0 stays in the file although the accessor returns 24.
TEST_F(SettingsTest, HandWrittenDoubleAndStringSurviveARestartWithTheirTypes) {
    writeFile(R"({"interface_base_font_size": 30.0, "note_base_font_size": "16"})");
    Settings::setHideHub(false); // rewrites the file
    restart();

    EXPECT_EQ(defaults()->objectForKey("interface_base_font_size").typeId(), QMetaType::Double);
    EXPECT_EQ(defaults()->objectForKey("note_base_font_size").typeId(), QMetaType::QString);
    EXPECT_EQ(Settings::interfaceBaseFontSize(), 24);
    EXPECT_EQ(Settings::noteBaseFontSize(), 13);
    // The raw text is checked as well, because a writer that shortened 30.0 to 30 would lose the
    // mark that tells a double from an integer.
    EXPECT_TRUE(folder.read("defaults.json").contains("30.0"));
}

// The scale is the new effective size divided by the old one, after clamping. Setting 26 over the
// default 13 takes effect as 24, so the scale is 24/13 and not 2.
TEST_F(SettingsTest, InterfaceFontSizeChangePostsOnceWithTheScale) {
    Settings::setInterfaceBaseFontSize(26);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], settingsChangedUserInfo("interfaceBaseFontSize", 24.0 / 13.0));
    EXPECT_EQ(defaults()->objectForKey("interface_base_font_size").typeId(), QMetaType::Double);
    EXPECT_EQ(Settings::interfaceBaseFontSize(), 24);

    // 30 clamps to 24, which is already the current size, and 24 is equal to it too, so neither
    // call posts.
    Settings::setInterfaceBaseFontSize(30);
    Settings::setInterfaceBaseFontSize(24);
    EXPECT_EQ(posted.size(), 1u);

    // NaN can't be clamped by comparison and falls back to the default 13, which is a real change
    // from 24 and so posts 13/24.
    Settings::setInterfaceBaseFontSize(std::nan(""));
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].value("fontSizeScale").toDouble(), 13.0 / 24.0);
    restart();
    EXPECT_EQ(Settings::interfaceBaseFontSize(), 13);
}

// Text holding nothing but whitespace counts as the default, but other text is taken exactly as
// stored. A leading space therefore turns the monospaced marker into an ordinary family name, and
// " Fira Sans " keeps its spaces.
TEST_F(SettingsTest, InterfaceFontOptionReadsTheStoredForm) {
    struct Case {
        QVariant stored;
        InterfaceFontOption expected;
    };
    for (const Case& c : {
             Case{QVariant(), InterfaceFontOption::systemDefault()},
             Case{" \n\t", InterfaceFontOption::systemDefault()},
             Case{42, InterfaceFontOption::systemDefault()},
             Case{"__quillmar_system_monospaced__", InterfaceFontOption::systemMonospaced()},
             Case{" __quillmar_system_monospaced__",
                  InterfaceFontOption::family(" __quillmar_system_monospaced__")},
             Case{" Fira Sans ", InterfaceFontOption::family(" Fira Sans ")},
         }) {
        defaults()->setObject("interface_font_family", c.stored);
        EXPECT_EQ(Settings::interfaceFontOption(), c.expected) << c.stored.toString().toStdString();
    }
}

// Five calls give three posts: the first sets what is already in effect and the second "Fira Sans"
// repeats the one before. The system default is stored by removing the key, not by writing a
// marker.
TEST_F(SettingsTest, InterfaceFontOptionChangesAreStoredAndPostedOnce) {
    Settings::setInterfaceFontOption(InterfaceFontOption::systemDefault());
    EXPECT_TRUE(posted.empty());

    Settings::setInterfaceFontOption(InterfaceFontOption::family("Fira Sans"));
    Settings::setInterfaceFontOption(InterfaceFontOption::family("Fira Sans"));
    EXPECT_EQ(defaults()->stringForKey("interface_font_family"), "Fira Sans");
    Settings::setInterfaceFontOption(InterfaceFontOption::systemMonospaced());
    EXPECT_EQ(defaults()->stringForKey("interface_font_family"), "__quillmar_system_monospaced__");
    Settings::setInterfaceFontOption(InterfaceFontOption::systemDefault());
    EXPECT_FALSE(defaults()->objectForKey("interface_font_family").isValid());

    ASSERT_EQ(posted.size(), 3u);
    for (const QVariantMap& userInfo : posted) {
        EXPECT_EQ(userInfo, settingsChangedUserInfo("interfaceFontFamily"));
    }
}

// The recent section counts as the hub only when "hub" is stored and the hub isn't hidden. The
// stored section survives while hidden, so showing the hub brings it back without another write.
TEST_F(SettingsTest, HubFlagAndRecentSectionFollowEachOther) {
    defaults()->setObject("recent_sidebar_section", "hub");
    EXPECT_FALSE(Settings::recentSidebarSectionIsHub()); // hidden while absent

    // An absent flag already reads as true, so setting true changes nothing in effect and must not
    // post.
    Settings::setHideHub(true);
    EXPECT_TRUE(posted.empty());
    Settings::setHideHub(false);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], settingsChangedUserInfo("hideHub"));
    EXPECT_EQ(defaults()->boolForKey("hide_hub"), false);
    EXPECT_TRUE(Settings::recentSidebarSectionIsHub());

    defaults()->setObject("recent_sidebar_section", "notes");
    EXPECT_FALSE(Settings::recentSidebarSectionIsHub());
    // A string is not read as a boolean, so "no" gives the default, which is hidden.
    defaults()->setObject("hide_hub", "no");
    EXPECT_TRUE(Settings::hideHub());
}

TEST_F(SettingsTest, RecentlyOpenedItemsMoveToTheFrontWithoutDuplicatesUpToTwenty) {
    for (const char* path : {"/n/c.md", "/n/b.md", "/n/a.md"}) {
        Settings::addRecentlyOpenedItem(path);
    }
    // Paths are normalized before they are compared. The list is a, b, c at this point, and
    // "/n/x/../c.md" becomes "/n/c.md", so c moves to the front instead of appearing twice.
    Settings::addRecentlyOpenedItem("/n/x/../c.md");
    EXPECT_EQ(defaults()->stringArrayForKey("recently_opened_items"),
              QStringList({"/n/c.md", "/n/a.md", "/n/b.md"}));

    // Twenty new paths on top of three old ones make 23, and the limit drops the oldest three.
    // That leaves 19 down to 0.
    for (int index = 0; index < 20; ++index) {
        Settings::addRecentlyOpenedItem(QStringLiteral("/m/%1.md").arg(index));
    }
    const QStringList items = *defaults()->stringArrayForKey("recently_opened_items");
    EXPECT_EQ(items.size(), 20);
    EXPECT_EQ(items.first(), "/m/19.md");
    EXPECT_EQ(items.last(), "/m/0.md");

    Settings::removeRecentlyOpenedItem("/m/./5.md");
    EXPECT_FALSE(defaults()->stringArrayForKey("recently_opened_items")->contains("/m/5.md"));
}

// The moved path has to match whole path components. "/A/Workshop.md" starts with the text
// "/A/Work" but doesn't lie in that folder, so a plain prefix replacement would wrongly rewrite
// it.
TEST_F(SettingsTest, RecentItemFollowsAMoveOfItselfOrAFolderHoldingIt) {
    struct Case {
        const char* stored;
        const char* expected;
    };
    for (const Case& c : {
             Case{"/A/Work/Ideas.md", "/B/Jobs/Ideas.md"},
             Case{"/A/Work", "/B/Jobs"},
             Case{"/A/Work/deep/x.md", "/B/Jobs/deep/x.md"},
             Case{"/A/Workshop.md", "/A/Workshop.md"},
             Case{"/A/Other.md", "/A/Other.md"},
         }) {
        defaults()->setObject("recent_item", c.stored);
        Settings::updateRecentItem(QUrl::fromLocalFile("/A/Work"), QUrl::fromLocalFile("/B/Jobs"));
        EXPECT_EQ(defaults()->stringForKey("recent_item"), c.expected) << c.stored;
    }
    // A move must not create the key when no recent item is stored.
    defaults()->removeObject("recent_item");
    Settings::updateRecentItem(QUrl::fromLocalFile("/A/Work"), QUrl::fromLocalFile("/B/Jobs"));
    EXPECT_FALSE(defaults()->objectForKey("recent_item").isValid());
}

// One element that isn't an object, or a value that isn't an array, empties the whole result. The
// fields within an entry are not checked: "web" has no command and is still returned.
TEST_F(SettingsTest, McpServerEntriesAreAllOrNothing) {
    writeFile(R"({"mcp_servers": [{"name": "files", "command": "mcp-files"}, {"name": "web"}]})");
    const auto entries = Settings::mcpServerEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].value("command").toString(), "mcp-files");
    EXPECT_EQ(entries[1].value("name").toString(), "web");

    writeFile(R"({"mcp_servers": [{"name": "files"}, "web"]})");
    EXPECT_TRUE(Settings::mcpServerEntries().isEmpty());
    writeFile(R"({"mcp_servers": {"name": "files"}})");
    EXPECT_TRUE(Settings::mcpServerEntries().isEmpty());
}

// Options live in one flat map under vendor, underscore and option, so "codex_cli" with "cli_path"
// gives "codex_cli_cli_path". A stored number is not turned into a string, which is why the host
// 11434 reads as nothing.
TEST_F(SettingsTest, VendorOptionsUseOneUnderscoreAndKeepOtherEntries) {
    writeFile(R"({"default_vendor_options": {"ollama_host": 11434, "other": "kept"}})");
    EXPECT_EQ(Settings::defaultVendorOption("ollama", "host"), std::nullopt);

    Settings::setDefaultVendorOption("codex_cli", "cli_path", "/usr/bin/codex");
    EXPECT_EQ(Settings::defaultVendorOption("codex_cli", "cli_path"), "/usr/bin/codex");
    const QVariantMap stored = *defaults()->dictionaryForKey("default_vendor_options");
    EXPECT_EQ(stored.value("codex_cli_cli_path").toString(), "/usr/bin/codex");
    EXPECT_EQ(stored.value("other").toString(), "kept");

    // A value that isn't a map offers nothing to merge with, so the setter starts a new map
    // holding just its own entry.
    defaults()->setObject("default_vendor_options", "not a map");
    Settings::setDefaultVendorOption("openai", "default_model", "gpt");
    EXPECT_EQ(defaults()->dictionaryForKey("default_vendor_options"),
              QVariantMap({{"openai_default_model", "gpt"}}));
}

TEST_F(SettingsTest, VendorModelsAndSectionEmojiAreAllOrNothing) {
    writeFile(R"({"vendor_models": {"openai": ["a", "b"], "ollama": ["c"]},
                  "source_section_emoji": {"notes": "📝", "work": "💼"}})");
    EXPECT_EQ(Settings::vendorModels("openai"), QStringList({"a", "b"}));
    EXPECT_TRUE(Settings::vendorModels("codex").isEmpty());
    EXPECT_EQ(Settings::sourceSectionEmoji("work"), QStringLiteral("💼"));

    Settings::setVendorModels({"d"}, "codex");
    EXPECT_EQ(Settings::vendorModels("ollama"), QStringList({"c"}));
    EXPECT_EQ(Settings::vendorModels("codex"), QStringList({"d"}));

    // The number in the ollama list voids the entire map, so even the valid openai list reads as
    // empty. The setter builds on that same empty reading, and the codex entry ends up alone in
    // the map.
    writeFile(R"({"vendor_models": {"openai": ["a"], "ollama": ["c", 1]},
                  "source_section_emoji": {"notes": "📝", "work": 7}})");
    EXPECT_TRUE(Settings::vendorModels("openai").isEmpty());
    EXPECT_EQ(Settings::sourceSectionEmoji("notes"), std::nullopt);
    Settings::setVendorModels({"d"}, "codex");
    EXPECT_EQ(defaults()->dictionaryForKey("vendor_models"),
              QVariantMap({{"codex", QVariantList{"d"}}}));
}

TEST_F(SettingsTest, ChecklistPlacementAndSearchOptionsRoundTrip) {
    // The default, top, comes last. Placed first, it would pass even if nothing had been stored.
    for (const auto placement :
         {ChecklistCheckedPlacement::bottom, ChecklistCheckedPlacement::doNotMove,
          ChecklistCheckedPlacement::top}) {
        Settings::setChecklistCheckedPlacement(placement);
        restart();
        EXPECT_EQ(Settings::checklistCheckedPlacement(), placement);
    }
    // Raw values are case-sensitive, so "Bottom" is unknown and reads as the default.
    defaults()->setObject("markdown_checklist_checked_placement", "Bottom");
    EXPECT_EQ(Settings::checklistCheckedPlacement(), ChecklistCheckedPlacement::top);
    EXPECT_EQ(Settings::checklistCheckedPlacementFromRawValue("doNotMove"),
              ChecklistCheckedPlacement::doNotMove);
    EXPECT_EQ(Settings::checklistCheckedPlacementFromRawValue("middle"), std::nullopt);

    const NoteSearchOptions options{true, false, true};
    Settings::setSidebarSearchOptions(options);
    restart();
    EXPECT_EQ(Settings::sidebarSearchOptions(), options);
    EXPECT_TRUE(defaults()->dataForKey("sidebar_search_options"));
    EXPECT_TRUE(posted.empty());
}

TEST_F(SettingsTest, AnUnparsableFileIsLoggedReadAsDefaultsAndKeptAside) {
    writeFile(R"({"hide_hub": false,)");
    // The capture starts after writeFile() has already made the new instance, so the error has to
    // come with the first read and not with the construction. The second read must stay silent.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Settings::hideHub());
    EXPECT_TRUE(Settings::hideHub());
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.find("[ERROR] Settings:"), 0u) << output;
    EXPECT_EQ(output.find("[ERROR]", 1), std::string::npos) << output; // once

    // Storing a value replaces the unparsable file, so its exact text has to be found under the
    // second name. The restart then shows that the new file parses again.
    Settings::setHideHub(false);
    EXPECT_EQ(folder.read("defaults.json.unreadable"), R"({"hide_hub": false,)");
    restart();
    EXPECT_FALSE(Settings::hideHub());
}

// Unknown keys are ignored, but a missing key, a 1 in place of true, an array or text that isn't
// JSON rejects the whole value instead of filling in defaults.
TEST(NoteSearchOptions, DecodesOnlyAnObjectWithAllThreeBooleans) {
    EXPECT_EQ(NoteSearchOptions::decoded(
                  R"({"matchCase": true, "matchWholeWord": true, "useRegularExpression": false,
                      "extra": 1})"),
              (NoteSearchOptions{true, true, false}));
    for (const char* json :
         {R"({"matchCase": true, "matchWholeWord": true})",
          R"({"matchCase": 1, "matchWholeWord": true, "useRegularExpression": false})",
          R"([true, true, true])", "not json"}) {
        EXPECT_EQ(NoteSearchOptions::decoded(json), std::nullopt) << json;
    }
    const NoteSearchOptions options{false, true, false};
    EXPECT_EQ(NoteSearchOptions::decoded(options.encoded()), options);
    // Compares the exact text, so key order and the absence of spaces are part of what is checked.
    EXPECT_EQ(options.encoded(),
              R"({"matchCase":false,"matchWholeWord":true,"useRegularExpression":false})");
}

// Whole maps are compared, so an additional entry fails too. Without a scale argument,
// "fontSizeScale" has to be absent rather than zero.
TEST(NotificationUserInfo, BuildersGiveExactlyTheirEntries) {
    const QUrl from = QUrl::fromLocalFile("/A/x.md");
    const QUrl to = QUrl::fromLocalFile("/B/x.md");
    EXPECT_EQ(fileMovedUserInfo(from, to),
              QVariantMap({{"sourceURL", from}, {"destinationURL", to}}));
    EXPECT_EQ(settingsChangedUserInfo("hideHub"), QVariantMap({{"key", "hideHub"}}));
    EXPECT_EQ(settingsChangedUserInfo("interfaceBaseFontSize", 1.5),
              QVariantMap({{"key", "interfaceBaseFontSize"}, {"fontSizeScale", 1.5}}));
}
