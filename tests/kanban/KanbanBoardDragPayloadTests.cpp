/*
 * Pins the text form of a dragged board item: package path, identifier and an optional size, one
 * value per line. Payloads are written with pasteboardString(), read back with
 * fromPasteboardString() and compared whole; isFromBoard() then matches them against URLs. It is
 * all string work, so no package has to exist on disk.
 */
#include "kanban/KanbanBoardDragPayload.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

const QString boardPath = QStringLiteral("/notes/Plans.kanban");

TEST(KanbanBoardDragPayloadTest, WritesTheSizeOnlyWithBothPartsAndReadsItBack) {
    const KanbanBoardDragPayload sized{boardPath, "A", 280.0, 530.5};
    EXPECT_EQ(sized.pasteboardString(), boardPath + "\nA\n280.0\n530.5");
    EXPECT_EQ(KanbanBoardDragPayload::fromPasteboardString(sized.pasteboardString()), sized);

    // One measurement alone is not written, so this round trip loses data: the 280.0 is gone after
    // reading back.
    const KanbanBoardDragPayload halfSized{boardPath, "A", 280.0, {}};
    EXPECT_EQ(halfSized.pasteboardString(), boardPath + "\nA");
    EXPECT_EQ(KanbanBoardDragPayload::fromPasteboardString(boardPath + "\nA"),
              (KanbanBoardDragPayload{boardPath, "A", {}, {}}));
}

TEST(KanbanBoardDragPayloadTest, ReadsOnlyTwoOrFourLines) {
    struct Case {
        const char* name;
        QString text;
        std::optional<KanbanBoardDragPayload> payload;
    };
    // A wrong line count refuses the whole text, while a bad number drops only itself: " 280"
    // gives no width, yet 530 is kept.
    const Case cases[] = {
        {"one line", boardPath, std::nullopt},
        {"three lines", boardPath + "\nA\n280.0", std::nullopt},
        {"five lines", boardPath + "\nA\n280.0\n530.0\nx", std::nullopt},
        {"width no number", boardPath + "\nA\nwide\n530.0",
         KanbanBoardDragPayload{boardPath, "A", {}, 530.0}},
        {"leading space", boardPath + "\nA\n 280\n530",
         KanbanBoardDragPayload{boardPath, "A", {}, 530.0}},
        {"empty parts", "\n", KanbanBoardDragPayload{"", "", {}, {}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KanbanBoardDragPayload::fromPasteboardString(c.text), c.payload) << c.name;
    }
}

TEST(KanbanBoardDragPayloadTest, BelongsOnlyToTheSamePackagePath) {
    const KanbanBoardDragPayload payload{boardPath, "A", {}, {}};
    EXPECT_TRUE(payload.isFromBoard(QUrl::fromLocalFile(boardPath)));
    EXPECT_FALSE(payload.isFromBoard(QUrl::fromLocalFile("/notes/Other.kanban")));
    EXPECT_FALSE(payload.isFromBoard(QUrl()));
    // An empty URL has an empty local path, which equals the payload's empty path.
    EXPECT_TRUE((KanbanBoardDragPayload{"", "A", {}, {}}).isFromBoard(QUrl()));
}

} // namespace
} // namespace quillmar
