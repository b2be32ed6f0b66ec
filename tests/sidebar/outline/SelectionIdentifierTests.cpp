/*
 * Pins down how a sidebar row is identified apart from its model index, so that a selection can be
 * found again. An identifier combines section, path, folder flag and an optional match key; the
 * tests cover its equality and hash, its rewriting when a file or folder moves, and the keys that
 * search match rows supply. Everything works on plain values, without files on disk.
 */
#include "sidebar/outline/SelectionIdentifier.h"
#include "sidebar/outline/SidebarSearchItems.h"
#include "storage/FileModel.h"

#include <QSet>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(SelectionIdentifierTests, NamesRowsBySectionPathKindAndMatch) {
    // The path is the same in all five, so the set below keeps five entries only if section,
    // folder flag and match key each count.
    const SelectionIdentifier file{"notes", "/n/a.md", false, std::nullopt};
    const SelectionIdentifier pinnedFile{"pinned_items", "/n/a.md", false, std::nullopt};
    const SelectionIdentifier firstMatch{"notes", "/n/a.md", false, QStringLiteral("10:3")};
    const SelectionIdentifier secondMatch{"notes", "/n/a.md", false, QStringLiteral("40:3")};
    const SelectionIdentifier folder{"notes", "/n/a.md", true, std::nullopt};

    const QSet<SelectionIdentifier> all{file, pinnedFile, firstMatch, secondMatch, folder};
    EXPECT_EQ(all.size(), 5);
    EXPECT_TRUE(
        all.contains(SelectionIdentifier{"notes", "/n/a.md", false, QStringLiteral("10:3")}));
    EXPECT_NE(file, firstMatch);
    // Equal identifiers must hash alike for the same seed, or lookups in a QSet would miss them.
    // Both sides have an empty match key.
    EXPECT_EQ(qHash(file, 7), qHash(SelectionIdentifier{"notes", "/n/a.md", false, {}}, 7));
}

TEST(SelectionIdentifierTests, RemapsPathsThroughAMove) {
    struct Case {
        const char* name;
        const char* path;
        const char* expected;
    };
    // A path changes only if it is the moved item or lies below it. "/n/Older" starts with the
    // text "/n/Old" but is another folder, so a bare prefix test would wrongly rename it.
    const Case cases[] = {
        {"moved item", "/n/Old", "/n/New"},
        {"item below", "/n/Old/x.md", "/n/New/x.md"},
        {"sibling sharing the prefix", "/n/Older/x.md", "/n/Older/x.md"},
        {"unrelated", "/m/x.md", "/m/x.md"},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(remappedPath(row.path, "/n/Old", "/n/New"), QString(row.expected)) << row.name;
    }
    const SelectionIdentifier match{"notes", "/n/Old/x.md", false, QStringLiteral("#2")};
    const SelectionIdentifier moved = remapped(match, "/n/Old", "/n/New");
    // Only the path is rewritten; section, folder flag and match key come through the move
    // unchanged.
    EXPECT_EQ(moved, (SelectionIdentifier{"notes", "/n/New/x.md", false, QStringLiteral("#2")}));
}

} // namespace
} // namespace quillmar

namespace quillmar {
namespace {

TEST(SelectionIdentifierTests, MatchRowsAreKeyedByRangeOrByIndex) {
    const auto file = FileModel::create(QUrl::fromLocalFile("/n/a.md"));
    // Builds a match row for the given range and index and answers its key. A range takes
    // precedence: location 10 and length 3 give "10:3" whatever the index, while without one the
    // index 2 gives "#2".
    const auto keyOf = [&](std::optional<Range> range, int index) {
        NoteSearchMatch match;
        match.range = range;
        return SidebarSearchMatchItem(file, file->url(), match, index).selectionKey();
    };
    EXPECT_EQ(keyOf(Range{10, 3}, 0), QStringLiteral("10:3"));
    EXPECT_EQ(keyOf(Range{40, 3}, 1), QStringLiteral("40:3"));
    EXPECT_EQ(keyOf(std::nullopt, 2), QStringLiteral("#2"));
}

} // namespace
} // namespace quillmar
