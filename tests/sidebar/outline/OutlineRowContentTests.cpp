/*
 * Checks what a sidebar row displays, from the chosen content down to the drawn pixels. The
 * section, folder and file tests each run a table of cases through the matching OutlineRowContent
 * factory and compare icon, tint and text. The last two tests go on to the drawing side: one
 * renders an icon image and looks for its tint, the other measures the badge that holds a search
 * row's match count. Neither needs an outline or a window, only the models and the drawing
 * functions.
 */
#include "sidebar/outline/OutlineIcons.h"
#include "sidebar/outline/OutlineRowContent.h"
#include "sidebar/outline/SearchRowDrawing.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/SectionModel.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QLocale>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using Icon = OutlineRowContent::Icon;

// The exact tints expected below; a changed colour in the row content has to be changed here as
// well.
const QColor red{255, 59, 48};
const QColor blue{0, 122, 255};
const QColor orange{255, 149, 0};
const QColor purple{175, 82, 222};
const QColor green{52, 199, 89};
const QColor indigo{88, 86, 214};

TEST(OutlineRowContentTests, SectionsShowThePinTheirEmojiOrTheSourceIcon) {
    const QString rocket = QStringLiteral("\U0001F680");
    struct Case {
        const char* name;
        SectionModel section;
        Icon icon;
        std::optional<QColor> tint;
    };
    // The first case gives the pinned section an emoji on purpose: its id decides before the emoji
    // does. An empty tint in a case means that the row must have none, as for an emoji, which has
    // its own colours.
    const Case cases[] = {
        {"pinned, whatever its emoji", SectionModel("pinned_items", "Pinned", "", rocket, false),
         Icon::pin, red},
        {"unmanaged without emoji",
         SectionModel("unmanaged_files", "Unmanaged Files", "", {}, false), Icon::source, blue},
        {"source with emoji", SectionModel("s", "Work", "/w", rocket, true), Icon::emoji, {}},
    };
    for (const Case& row : cases) {
        const auto content = OutlineRowContent::forSection(row.section);
        EXPECT_EQ(content.icon, row.icon) << row.name;
        EXPECT_EQ(content.tint, row.tint) << row.name;
        EXPECT_EQ(content.title, row.section.name()) << row.name;
        EXPECT_TRUE(content.secondaryText) << row.name;
        EXPECT_EQ(content.font.weight(), QFont::Bold) << row.name;
    }
}

TEST(OutlineRowContentTests, FoldersShowBoardEmojiOrFolderIcons) {
    test::TemporaryFolder folder;
    const QString party = QStringLiteral("\U0001F389");
    QDir root(folder.path());
    root.mkpath(party + "Plan.kanban");
    root.mkpath(party + "Party");
    root.mkpath("Plain");
    const auto at = [&](const QString& name, bool isRoot = false) {
        // The third argument marks the folder as the root of a source, which changes the expected
        // icon and title for the same folder on disk.
        return FolderModel::create(QUrl::fromLocalFile(folder.filePath(name)), {}, isRoot, false);
    };
    struct Case {
        const char* name;
        std::shared_ptr<FolderModel> folder;
        Icon icon;
        std::optional<QColor> tint;
        QString title;
        QString emoji;
    };
    // A leading emoji leaves the title in each case, but only an ordinary folder shows it as its
    // icon. The board keeps the board icon and reports no emoji. The last case takes the same
    // folder as the second, yet as a root it gets the plain folder icon and the title "Data".
    const Case cases[] = {
        {"board named with an emoji", at(party + "Plan.kanban"), Icon::board, purple, "Plan", ""},
        {"folder named with an emoji", at(party + "Party"), Icon::emoji, {}, "Party", party},
        {"plain folder", at("Plain"), Icon::folder, orange, "Plain", ""},
        {"root named with an emoji", at(party + "Party", true), Icon::folder, orange, "Data", ""},
    };
    for (const Case& row : cases) {
        const auto content = OutlineRowContent::forFolder(*row.folder);
        EXPECT_EQ(content.icon, row.icon) << row.name;
        EXPECT_EQ(content.tint, row.tint) << row.name;
        EXPECT_EQ(content.title.trimmed(), row.title) << row.name;
        EXPECT_EQ(content.emoji, row.emoji) << row.name;
    }
}

TEST(OutlineRowContentTests, FilesShowTheIconAndColourOfTheirExtension) {
    struct Case {
        const char* path;
        Icon icon;
        std::optional<QColor> tint;
    };
    // None of these files is created, so the icon must follow from the path alone. "Note.MD" shows
    // that the case of the extension does not matter.
    const Case cases[] = {
        {"/n/Note.MD", Icon::note, green},
        {"/n/Chat.llm", Icon::chat, indigo},
        {"/n/x.kanban", Icon::board, purple},
        {"/n/x.board", Icon::board, purple},
    };
    for (const Case& row : cases) {
        const auto content =
            OutlineRowContent::forFile(*FileModel::create(QUrl::fromLocalFile(row.path)));
        EXPECT_EQ(content.icon, row.icon) << row.path;
        EXPECT_EQ(content.tint, row.tint) << row.path;
    }
    // An extension outside the table falls back to the general file icon, and the title drops it:
    // "a.txt" becomes "a".
    const auto other =
        OutlineRowContent::forFile(*FileModel::create(QUrl::fromLocalFile("/n/a.txt")));
    EXPECT_EQ(other.icon, Icon::file);
    EXPECT_EQ(other.title, "a");
}

TEST(OutlineRowContentTests, TemplateIconIsDrawnInItsTint) {
    OutlineRowContent folder;
    folder.icon = Icon::folder;
    folder.tint = orange;
    // At scale 1.0 one point is one pixel, hence the size of 18 by 14 below.
    const QImage tinted = outlineIconImage(folder, 1.0);
    EXPECT_EQ(tinted.size(), QSize(18, 14));
    bool drawnInTint = false;
    for (int y = 0; y < tinted.height(); ++y) {
        for (int x = 0; x < tinted.width(); ++x) {
            const QColor pixel = tinted.pixelColor(x, y);
            // Only fully opaque pixels count, since antialiased edges blend the tint with
            // transparency. One such pixel is enough.
            drawnInTint |= pixel.alpha() == 255 && pixel.rgb() == orange.rgb();
        }
    }
    EXPECT_TRUE(drawnInTint) << "the template is drawn in its tint";
}

TEST(OutlineRowContentTests, TheMatchCountBadgeShowsTheLocaleCountAndKeepsItsPlace) {
    // Number grouping follows the default locale, which the whole process shares. It is fixed here
    // so that 1234 reads "1,234" on every machine, and set to the C locale at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QRect cell(40, 100, 260, 28);
    const QFont font = search_rows::badgeFont();
    EXPECT_FALSE(search_rows::countBadge(0, cell, font));
    const auto thousands = search_rows::countBadge(1234, cell, font);
    ASSERT_TRUE(thousands);
    EXPECT_EQ(thousands->text, QStringLiteral("1,234"));
    // QRect::right() is left + width - 1, so the cell ends at 40 + 260 - 1 = 299 and the badge at
    // 297.
    EXPECT_EQ(thousands->frame.right(), cell.right() - 2);
    // The inset tells how much room the badge takes from the row's text: a badge 18 wide takes 26.
    EXPECT_EQ(thousands->trailingInset, thousands->frame.width() + 8);
    const auto one = search_rows::countBadge(1, cell, font);
    ASSERT_TRUE(one);
    EXPECT_GE(one->frame.width(), 18) << "never narrower than 18 points";
    EXPECT_EQ(one->frame.center().y(), cell.center().y());
    QLocale::setDefault(QLocale::c());
}

} // namespace
} // namespace quillmar
