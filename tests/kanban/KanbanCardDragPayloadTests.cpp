/*
 * Pins the text form of a dragged card: a path and two identifiers, then optional lines for
 * height, colour and a Base64 body. Absent fields at the end are cut off, while absent ones in
 * between leave an empty line so that later fields keep their position. The first test checks each
 * text in both directions, the second feeds in texts that the writer would not produce, and the
 * last matches payloads to board URLs.
 */
#include "kanban/KanbanCardDragPayload.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using Color = KanbanCardSystemColor;

const QString sourceBoardPath = QStringLiteral("/notes/Plans.kanban");

// A payload and its exact text; each must turn into the other.
struct RoundTripCase {
    const char* name;
    KanbanCardDragPayload payload;
    QString lines;
};

TEST(KanbanCardDragPayloadTest, WritesOnlyUpToTheLastPresentFieldAndReadsItBack) {
    // The line breaks in this body would read as extra fields if it were written as is. Base64
    // keeps it on one line.
    const QString body = QStringLiteral("line one\n\tTabbed é ✓ 🎉\nlast");
    // An empty body differs from no body: it adds empty lines for height, colour and body, six
    // lines in all, whereas identifiers alone end after the third.
    const std::vector<RoundTripCase> cases = {
        {"every field",
         {sourceBoardPath, "A", "C", 120.0, Color::systemBlue, body},
         sourceBoardPath + "\nA\nC\n120.0\nsystemBlue\n" +
             QString::fromLatin1(body.toUtf8().toBase64())},
        {"body without colour",
         {sourceBoardPath, "A", "C", 87.25, {}, "x"},
         sourceBoardPath + "\nA\nC\n87.25\n\neA=="},
        {"body alone",
         {sourceBoardPath, "A", "C", {}, {}, "x"},
         sourceBoardPath + "\nA\nC\n\n\neA=="},
        {"empty body", {sourceBoardPath, "A", "C", {}, {}, ""}, sourceBoardPath + "\nA\nC\n\n\n"},
        {"colour last",
         {sourceBoardPath, "A", "C", {}, Color::systemPink, {}},
         sourceBoardPath + "\nA\nC\n\nsystemPink"},
        {"height last",
         {sourceBoardPath, "A", "C", 48.0, {}, {}},
         sourceBoardPath + "\nA\nC\n48.0"},
        {"identifiers only", {sourceBoardPath, "A", "C", {}, {}, {}}, sourceBoardPath + "\nA\nC"},
        {"shortest height",
         {sourceBoardPath, "A", "C", 0.1, {}, {}},
         sourceBoardPath + "\nA\nC\n0.1"},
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
    // Only the line count refuses the whole text; a bad optional field is dropped and the rest
    // kept. That is why a line break inside the Base64 is fatal, as it makes a seventh line, while
    // a space there costs just the body.
    const std::vector<ReadCase> cases = {
        {"two lines", sourceBoardPath + "\nA", std::nullopt},
        {"seven lines", sourceBoardPath + "\nA\nC\n1.0\n\n\n", std::nullopt},
        {"empty identifiers are kept", "\n\n", KanbanCardDragPayload{}},
        {"height that is no number",
         sourceBoardPath + "\nA\nC\ntall",
         {{sourceBoardPath, "A", "C", {}, {}, {}}}},
        {"whole-number height",
         sourceBoardPath + "\nA\nC\n120",
         {{sourceBoardPath, "A", "C", 120.0, {}, {}}}},
        {"colour in lower case",
         sourceBoardPath + "\nA\nC\n\nsystempink",
         {{sourceBoardPath, "A", "C", {}, {}, {}}}},
        {"colour without prefix",
         sourceBoardPath + "\nA\nC\n\nPink",
         {{sourceBoardPath, "A", "C", {}, {}, {}}}},
        {"body with a line break in its Base64",
         sourceBoardPath + "\nA\nC\n\n\neA=\n=", std::nullopt},
        {"body with a space in its Base64",
         sourceBoardPath + "\nA\nC\n\n\neA= =",
         {{sourceBoardPath, "A", "C", {}, {}, {}}}},
        {"body without padding",
         sourceBoardPath + "\nA\nC\n\n\neA",
         {{sourceBoardPath, "A", "C", {}, {}, {}}}},
        {"body that is not UTF-8",
         sourceBoardPath + "\nA\nC\n\n\n/w==",
         {{sourceBoardPath, "A", "C", {}, {}, {}}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KanbanCardDragPayload::fromPasteboardString(c.text), c.expected);
    }
}

TEST(KanbanCardDragPayloadTest, BelongsOnlyToTheBoardOfItsStandardizedPath) {
    const KanbanCardDragPayload payload{sourceBoardPath, "A", "C", {}, {}, {}};
    EXPECT_TRUE(payload.isFromBoard(QUrl::fromLocalFile(sourceBoardPath)));
    // Parent steps and the trailing slash are resolved before comparing, so this becomes
    // "/notes/Plans.kanban". Letter case still counts, as the last check shows.
    EXPECT_TRUE(payload.isFromBoard(QUrl::fromLocalFile("/notes/x/../Plans.kanban/")));
    EXPECT_FALSE(payload.isFromBoard(QUrl::fromLocalFile("/notes/Other.kanban")));
    EXPECT_FALSE(payload.isFromBoard(QUrl::fromLocalFile("/notes/plans.kanban")));
}

} // namespace
} // namespace quillmar
