/*
 * Checks how SourceService orders, moves, looks up and filters the library's sources, and how a
 * source's emoji reaches the settings. Two shared stores carry the state: the section list held by
 * SourceService::shared() and the saved values in UserDefaults::standard(). A test changes one of
 * them and reads the result through the service, so it relies on the fixture's starting sections,
 * "first" and then "second". Order matters inside a test, because later expectations build on the
 * moves and settings before them.
 */
#include "LibraryFixture.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/Settings.h"
#include "storage/SourceSectionSettings.h"

#include <QDir>

namespace quillmar {
namespace {

// Keeps the list order, so one comparison checks both which sources are present and where they
// stand.
QStringList ids(const QList<std::shared_ptr<SectionModel>>& sections) {
    QStringList result;
    for (const auto& section : sections) {
        result.append(section->id());
    }
    return result;
}

class Sources : public test::LibraryFixture {
protected:
    // Writes the saved order directly instead of through moveSection, which lets a test store
    // partial, repeated or unknown ids.
    void setOrder(const QStringList& order) {
        (void)UserDefaults::standard()->setObject(QString(Settings::Key::sourceSectionOrder),
                                                  order);
    }
};

TEST_F(Sources, DefaultSourcesComeFirstUnlessOrdered) {
    // With the fixture's sections gone, the result holds the two default sources alone.
    SourceService::shared().sections().clear();
    const auto defaults = SourceService::shared().orderedSections();
    EXPECT_EQ(ids(defaults), (QStringList{"default_icloud", "default_local"}));
    EXPECT_EQ(defaults[0]->name(), "Notes");
    EXPECT_EQ(defaults[0]->path(), QDir::homePath() + "/Documents/Quillmar");
    EXPECT_TRUE(defaults[1]->path().endsWith("/com.corvantis.Quillmar/Data"));
    EXPECT_FALSE(defaults[0]->editable() || defaults[1]->editable());

    (void)UserDefaults::standard()->setObject(
        QString(Settings::Key::sourceSections),
        QVariantList{QVariantMap{{"id", "u1"}, {"name", "Mine"}, {"path", "/m"}},
                     QVariantMap{{"id", "u2"}, {"name", "Yours"}, {"path", "/y"}}});
    // A partial order puts its ids first; the rest follow in their usual order, here
    // default_icloud, u1, u2.
    setOrder({"default_local"});
    EXPECT_EQ(ids(SourceService::shared().orderedSections()),
              (QStringList{"default_local", "default_icloud", "u1", "u2"}));
    // The unknown id is dropped and the second "u2" is ignored. The unlisted default_icloud and u1
    // go to the end.
    setOrder({"u2", "nothing", "u2", "default_local"});
    EXPECT_EQ(ids(SourceService::shared().orderedSections()),
              (QStringList{"u2", "default_local", "default_icloud", "u1"}));
}

TEST_F(Sources, MovingASourceSavesTheOrder) {
    setOrder({"first", "second", "default_icloud", "default_local"});
    auto& service = SourceService::shared();
    // The second argument is a gap between rows, counted before the row is taken out. Gaps 1 and 2
    // both border row 1, so either call leaves it at 1.
    EXPECT_EQ(service.moveSection(1, 1), 1);
    EXPECT_EQ(service.moveSection(1, 2), 1);
    EXPECT_EQ(ids(service.orderedSections()),
              (QStringList{"first", "second", "default_icloud", "default_local"}));

    // Gap 2 lies after "second"; once row 0 is taken out, "first" lands at index 1.
    EXPECT_EQ(service.moveSection(0, 2), 1);
    EXPECT_EQ(ids(service.orderedSections()),
              (QStringList{"second", "first", "default_icloud", "default_local"}));
    EXPECT_EQ(service.moveSection(3, 0), 0);
    EXPECT_EQ(
        UserDefaults::standard()->stringArrayForKey(QString(Settings::Key::sourceSectionOrder)),
        (QStringList{"default_local", "second", "first", "default_icloud"}));
    // The default sources take part in the saved order but stay out of this list, which still
    // follows the new order of the others.
    EXPECT_EQ(ids(service.sections()), (QStringList{"second", "first"}));
    EXPECT_FALSE(service.moveSection(4, 0));
    EXPECT_FALSE(service.moveSection(0, 5));
}

TEST_F(Sources, FindsTheInnermostSourceOfAUrl) {
    first.write("Inner/n.md", "");
    SourceService::shared().sections().append(std::make_shared<SectionModel>(
        "inner", "Inner", first.filePath("Inner"), std::nullopt, true));
    // Both "first" and "inner" contain this file, so the deeper root has to win whatever the list
    // order.
    EXPECT_EQ(SourceService::shared().section(urlIn(first, "Inner/n.md"))->id(), "inner");
    EXPECT_EQ(SourceService::shared().section(urlIn(first, "other.md"))->id(), "first");
    EXPECT_FALSE(SourceService::shared().section(QUrl::fromLocalFile("/nowhere/x.md")));
}

TEST_F(Sources, FilteringConvertsLegacyLayoutsAndKeepsOnlyHits) {
    first.write("meta.json",
                R"({"names": {"3F2504E0-4F89-11D3-9A0C-0305E82C3301.md": "Project plan"}})");
    first.write("3F2504E0-4F89-11D3-9A0C-0305E82C3301.md", "");
    first.write("other.md", "");
    second.write("nothing.md", "");
    (void)UserDefaults::standard()->setObject(QString(Settings::Key::sourceSectionEmoji),
                                              QVariantMap{{"first", "📁"}});
    SourceService::shared().sections()[0]->setEmoji(QStringLiteral(" 📁 "));

    // The query can match only after conversion, since the name on disk holds no "project"; the
    // title from meta.json does, ignoring case.
    const auto hits = SourceService::shared().filteredSections("PROJECT");
    ASSERT_EQ(ids(hits), QStringList{"first"});
    EXPECT_EQ(hits[0]->emoji(), QStringLiteral("📁"));
    ASSERT_EQ(hits[0]->items().size(), 1);
    EXPECT_EQ(std::get<std::shared_ptr<FileModel>>(hits[0]->items()[0])->url(),
              urlIn(first, "Project plan.md"));
    EXPECT_FALSE(QFile::exists(first.filePath("meta.json")));
}

TEST_F(Sources, SourceEmojiIsStoredNormalized) {
    auto& section = *SourceService::shared().sections()[0];
    section.setEmoji(QStringLiteral("  🚀\n"));
    Settings::saveSourceSectionEmoji(section);
    EXPECT_EQ(Settings::sourceSectionEmoji("first"), QStringLiteral("🚀"));
    // A plain letter is not an emoji, so saving it must also clear the rocket stored before.
    section.setEmoji(QStringLiteral("x"));
    Settings::saveSourceSectionEmoji(section);
    EXPECT_FALSE(Settings::sourceSectionEmoji("first"));
}

} // namespace
} // namespace quillmar
