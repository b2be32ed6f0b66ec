#include "kanban/KanbanBoardDragPayload.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

const QString path = QStringLiteral("/notes/Plans.kanban");

TEST(KanbanBoardDragPayloadTest, WritesTheSizeOnlyWithBothPartsAndReadsItBack) {
    const KanbanBoardDragPayload sized{path, "A", 280.0, 530.5};
    EXPECT_EQ(sized.pasteboardString(), path + "\nA\n280.0\n530.5");
    EXPECT_EQ(KanbanBoardDragPayload::fromPasteboardString(sized.pasteboardString()), sized);

    const KanbanBoardDragPayload halfSized{path, "A", 280.0, {}};
    EXPECT_EQ(halfSized.pasteboardString(), path + "\nA");
    EXPECT_EQ(KanbanBoardDragPayload::fromPasteboardString(path + "\nA"),
              (KanbanBoardDragPayload{path, "A", {}, {}}));
}

TEST(KanbanBoardDragPayloadTest, ReadsOnlyTwoOrFourLines) {
    struct Case {
        const char* name;
        QString text;
        std::optional<KanbanBoardDragPayload> payload;
    };
    const Case cases[] = {
        {"one line", path, std::nullopt},
        {"three lines", path + "\nA\n280.0", std::nullopt},
        {"five lines", path + "\nA\n280.0\n530.0\nx", std::nullopt},
        {"width no number", path + "\nA\nwide\n530.0",
         KanbanBoardDragPayload{path, "A", {}, 530.0}},
        {"leading space", path + "\nA\n 280\n530", KanbanBoardDragPayload{path, "A", {}, 530.0}},
        {"empty parts", "\n", KanbanBoardDragPayload{"", "", {}, {}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KanbanBoardDragPayload::fromPasteboardString(c.text), c.payload) << c.name;
    }
}

TEST(KanbanBoardDragPayloadTest, BelongsOnlyToTheSamePackagePath) {
    const KanbanBoardDragPayload payload{path, "A", {}, {}};
    EXPECT_TRUE(payload.isFromBoard(QUrl::fromLocalFile(path)));
    EXPECT_FALSE(payload.isFromBoard(QUrl::fromLocalFile("/notes/Other.kanban")));
    EXPECT_FALSE(payload.isFromBoard(QUrl()));
    EXPECT_TRUE((KanbanBoardDragPayload{"", "A", {}, {}}).isFromBoard(QUrl()));
}

} // namespace
} // namespace quillmar
