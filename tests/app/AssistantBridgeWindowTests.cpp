#include "ApplicationFixture.h"
#include "assistant/tools/NoteAssistantToolService.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"

#include <QFile>
#include <QJsonArray>
#include <atomic>

namespace quillmar::test {
namespace {

using AssistantBridgeWindowTest = ApplicationFixture;

// Runs a tool as the chat does, away from the main thread, and waits for it.
QJsonObject runTool(const QString& name, const QJsonObject& arguments) {
    std::atomic<bool> done = false;
    QJsonObject result;
    NoteAssistantToolService::shared().execute(name, arguments, [&](QJsonObject answer) {
        result = std::move(answer);
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    return result;
}

// The assistant reads the selections of the note open in the window and
// replaces them; both land where they were read, and the note is saved.
TEST_F(AssistantBridgeWindowTest, TheAssistantReplacesTheSelectionsOfTheOpenNote) {
    const QUrl note = writeFile("Documents/Quillmar/Plan.md", "The quick brown fox jumps over");
    launch({note});
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil([&] {
        return pane.shownNote() && !pane.shownNote()->isDraft() &&
               pane.shownNote()->textView()->string() == "The quick brown fox jumps over";
    }));
    pane.shownNote()->textView()->applyCursorRanges({Range(5, 4), Range(20, 5)});

    const QJsonObject read = runTool("get_current_selections", {});
    ASSERT_TRUE(read.value("ok").toBool());
    EXPECT_EQ(read.value("path"), note.toLocalFile());
    const QJsonArray selections = read.value("selections").toArray();
    ASSERT_EQ(selections.size(), 2);
    EXPECT_EQ(selections[1].toObject().value("text"), "jumps");

    const QJsonObject written = runTool(
        "replace_current_selections",
        {{"expected_path", note.toLocalFile()},
         {"expected_version", read.value("version")},
         {"replacements", QJsonArray{QJsonObject{{"id", "selection_0"}, {"content", "UICK-LONGER"}},
                                     QJsonObject{{"id", "selection_1"}, {"content", "J"}}}}});
    ASSERT_TRUE(written.value("ok").toBool()) << written.value("error").toString().toStdString();
    const QByteArray expected = "The qUICK-LONGER brown fox J over";
    EXPECT_EQ(pane.shownNote()->textView()->string(), QString::fromUtf8(expected));
    QFile file(note.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);

    // The version read before the edit is spent.
    const QJsonObject stale =
        runTool("replace_current_file", {{"expected_path", note.toLocalFile()},
                                         {"expected_version", read.value("version")},
                                         {"content", "x"}});
    EXPECT_TRUE(stale.value("conflict").toBool());
}

} // namespace
} // namespace quillmar::test
