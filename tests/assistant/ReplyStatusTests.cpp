#include "assistant/ReplyStatus.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Every status a reply shows is told as one, after a save too; an answer
// that only begins or ends as a status does is an answer.
TEST(ReplyStatus, TellsItsTextsFromAnswersThatResembleThem) {
    const struct {
        QString text;
        bool waitingForWords;
        bool status;
    } rows[] = {
        {ReplyStatus::thinking(), true, true},
        {ReplyStatus::processingTools({"read_file", "search_files"}), true, true},
        {ReplyStatus::goingToCallFunction("get_weather"), true, true},
        {ReplyStatus::preparingToolCall(), true, true},
        {ReplyStatus::searchingTheInternet(), true, true},
        {ReplyStatus::searchingCompleted(), true, true},
        {ReplyStatus::callingTool("search_files"), false, true},
        {ReplyStatus::callingTool("Read file notes.md"), false, true},
        {"", false, false},
        {"Lisbon.", false, false},
        {"Thinking... about it, Porto.", false, false},
        {"Going to call function get_weather now.", false, false},
        {"Going to call function ", false, false},
        {"Calling tool: first...\nThen the answer...", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(ReplyStatus::isWaitingForWords(row.text), row.waitingForWords);
        EXPECT_EQ(ReplyStatus::isStatus(row.text), row.status);
    }
}

} // namespace
} // namespace quillmar
