#include "kanban/KanbanCardDragPayload.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using Color = KanbanCardSystemColor;

const QString path = QStringLiteral("/notes/Plans.kanban");

struct RoundTripCase {
    const char* name;
    KanbanCardDragPayload payload;
    QString lines;
};

TEST(KanbanCardDragPayloadTest, WritesOnlyUpToTheLastPresentFieldAndReadsItBack) {
    const QString body = QStringLiteral("line one\n\tTabbed é ✓ 🎉\nlast");
    const std::vector<RoundTripCase> cases = {
        {"every field",
         {path, "A", "C", 120.0, Color::systemBlue, body},
         path + "\nA\nC\n120.0\nsystemBlue\n" + QString::fromLatin1(body.toUtf8().toBase64())},
        {"body without colour", {path, "A", "C", 87.25, {}, "x"}, path + "\nA\nC\n87.25\n\neA=="},
        {"body alone", {path, "A", "C", {}, {}, "x"}, path + "\nA\nC\n\n\neA=="},
        {"empty body", {path, "A", "C", {}, {}, ""}, path + "\nA\nC\n\n\n"},
        {"colour last", {path, "A", "C", {}, Color::systemPink, {}}, path + "\nA\nC\n\nsystemPink"},
        {"height last", {path, "A", "C", 48.0, {}, {}}, path + "\nA\nC\n48.0"},
        {"identifiers only", {path, "A", "C", {}, {}, {}}, path + "\nA\nC"},
        {"shortest height", {path, "A", "C", 0.1, {}, {}}, path + "\nA\nC\n0.1"},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.payload.pasteboardString(), c.lines);
        EXPECT_EQ(KanbanCardDragPayload::fromPasteboardString(c.lines), c.payload);
    }
}

TEST(KanbanCardDragPayloadTest, ReadsWhatItCanAndRefusesOtherShapes) {
    struct ReadCase {
        const char* name;
        QString text;
        std::optional<KanbanCardDragPayload> expected;
    };
    const std::vector<ReadCase> cases = {
        {"two lines", path + "\nA", std::nullopt},
        {"seven lines", path + "\nA\nC\n1.0\n\n\n", std::nullopt},
        {"empty identifiers are kept", "\n\n", KanbanCardDragPayload{}},
        {"height that is no number", path + "\nA\nC\ntall", {{path, "A", "C", {}, {}, {}}}},
        {"whole-number height", path + "\nA\nC\n120", {{path, "A", "C", 120.0, {}, {}}}},
        {"colour in lower case", path + "\nA\nC\n\nsystempink", {{path, "A", "C", {}, {}, {}}}},
        {"colour without prefix", path + "\nA\nC\n\nPink", {{path, "A", "C", {}, {}, {}}}},
        {"body with a line break in its Base64", path + "\nA\nC\n\n\neA=\n=", std::nullopt},
        {"body with a space in its Base64",
         path + "\nA\nC\n\n\neA= =",
         {{path, "A", "C", {}, {}, {}}}},
        {"body without padding", path + "\nA\nC\n\n\neA", {{path, "A", "C", {}, {}, {}}}},
        {"body that is not UTF-8", path + "\nA\nC\n\n\n/w==", {{path, "A", "C", {}, {}, {}}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KanbanCardDragPayload::fromPasteboardString(c.text), c.expected);
    }
}

TEST(KanbanCardDragPayloadTest, BelongsOnlyToTheBoardOfItsStandardizedPath) {
    const KanbanCardDragPayload payload{path, "A", "C", {}, {}, {}};
    EXPECT_TRUE(payload.isFromBoard(QUrl::fromLocalFile(path)));
    EXPECT_TRUE(payload.isFromBoard(QUrl::fromLocalFile("/notes/x/../Plans.kanban/")));
    EXPECT_FALSE(payload.isFromBoard(QUrl::fromLocalFile("/notes/Other.kanban")));
    EXPECT_FALSE(payload.isFromBoard(QUrl::fromLocalFile("/notes/plans.kanban")));
}

} // namespace
} // namespace quillmar
