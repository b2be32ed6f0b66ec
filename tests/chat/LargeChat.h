#pragma once

#include "assistant/ChatModel.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace quillmar::test {

// A long conversation as people keep it: pairs of a question of about
// questionUnits UTF-16 units and an answer of about answerUnits in markdown
// (headings, paragraphs with inline markup and long checklists, some items
// ticked). The same pairs come out every time.
std::shared_ptr<ChatModel> makeLargeChat(int pairs, qsizetype questionUnits, qsizetype answerUnits);
// The chat of the size people reported: 405 pairs of 2 KB questions and 48 KB
// answers, about 21 MB as a chat file.
std::shared_ptr<ChatModel> makeReportedLargeChat();
// The chat file's bytes.
QByteArray chatFileBytes(const ChatModel& chat);

} // namespace quillmar::test
