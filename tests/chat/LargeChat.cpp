/*
 * Builds chats for tests from nothing but a pair number and wanted sizes, so equal arguments give
 * equal text. Questions and answers are made pair by pair, appended in turn to one chat, and can
 * then be dumped as the JSON a chat file holds.
 */
#include "LargeChat.h"

#include <nlohmann/json.hpp>

namespace quillmar::test {

namespace {

QString question(int pair, qsizetype units) {
    QString text = QStringLiteral("Question %1: ").arg(pair);
    // Whole sentences are added, so the text can run past units by less than one sentence.
    while (text.size() < units)
        text += QStringLiteral("how would you plan the next part of the work, step by step? ");
    return text;
}

QString answer(int pair, qsizetype units) {
    QString text;
    // Sections are also added whole: 1 unit gives a full section, 0 gives an empty answer.
    for (int section = 0; text.size() < units; ++section) {
        text += QStringLiteral("## Part %1.%2\n\nThis part explains what to do **first** and "
                               "*why*, with `commands` where they help, in plain words that run "
                               "on for a while as answers do.\n\n")
                    .arg(pair)
                    .arg(section);
        // Items 0, 3 and 6 of the eight are ticked.
        for (int item = 0; item < 8; ++item)
            text += QStringLiteral("- [%1] Item %2 of the list, with a few more words\n")
                        .arg(item % 3 == 0 ? QLatin1Char('x') : QLatin1Char(' '))
                        .arg(item);
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

std::shared_ptr<ChatModel> makeLargeChat(int pairs, qsizetype questionUnits,
                                         qsizetype answerUnits) {
    auto chat = ChatModel::make();
    // Pair n takes messages 2n and 2n + 1, so the question of pair 120 is message 240.
    for (int pair = 0; pair < pairs; ++pair) {
        chat->messages.append(MessageModel::make(QStringLiteral("user"),
                                                 question(pair, questionUnits),
                                                 QStringLiteral("text"), {}, true));
        chat->messages.append(MessageModel::make(
            QStringLiteral("system"), answer(pair, answerUnits), QStringLiteral("text"), {}, true));
    }
    return chat;
}

std::shared_ptr<ChatModel> makeReportedLargeChat() {
    return makeLargeChat(405, 2 * 1024, 48 * 1024);
}

QByteArray chatFileBytes(const ChatModel& chat) {
    return QByteArray::fromStdString(chat.record().dump());
}

} // namespace quillmar::test
