#include "assistant/ReplyStatus.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>

namespace quillmar {

namespace {

//: AI chat status
const char* const thinkingText = QT_TRANSLATE_NOOP("ChatModel", "Thinking...");
//: AI chat status
const char* const processingToolsText =
    QT_TRANSLATE_NOOP("ChatModel", "Processing data of tools %1...");
//: AI chat status
const char* const goingToCallFunctionText =
    QT_TRANSLATE_NOOP("ChatModel", "Going to call function %1");
//: AI chat status
const char* const preparingToolCallText = QT_TRANSLATE_NOOP("ChatModel", "Preparing tool call...");
//: AI chat status
const char* const searchingTheInternetText =
    QT_TRANSLATE_NOOP("ChatModel", "Searching on the internet");
//: AI chat status
const char* const searchingCompletedText = QT_TRANSLATE_NOOP("ChatModel", "Searching is completed");
//: AI chat status
const char* const callingToolText = QT_TRANSLATE_NOOP("ChatModel", "Calling tool: %1...");

const std::array waitingTexts{
    thinkingText,          processingToolsText,      goingToCallFunctionText,
    preparingToolCallText, searchingTheInternetText, searchingCompletedText};

QString translated(const char* source) {
    return QCoreApplication::translate("ChatModel", source);
}

// Whether text is pattern with its "%1" filled in. The filling is one line,
// and a single word where nothing follows it (a function's name), so that an
// answer that merely begins as a status does is not taken for one.
bool isFilledIn(const QString& text, const QString& pattern) {
    const qsizetype at = pattern.indexOf(u"%1");
    if (at < 0) {
        return text == pattern;
    }
    const QStringView prefix = QStringView(pattern).first(at);
    const QStringView suffix = QStringView(pattern).sliced(at + 2);
    if (text.size() < prefix.size() + suffix.size() || !text.startsWith(prefix) ||
        !text.endsWith(suffix)) {
        return false;
    }
    const QStringView filling =
        QStringView(text).sliced(prefix.size(), text.size() - prefix.size() - suffix.size());
    if (filling.contains(u'\n')) {
        return false;
    }
    return !suffix.isEmpty() ||
           (!filling.isEmpty() &&
            std::ranges::none_of(filling, [](QChar character) { return character.isSpace(); }));
}

// Whether text is the status of source, in the language of this run or in
// English.
bool isStatusText(const QString& text, const char* source) {
    return isFilledIn(text, translated(source)) || isFilledIn(text, QString::fromLatin1(source));
}

} // namespace

QString ReplyStatus::thinking() {
    return translated(thinkingText);
}

QString ReplyStatus::processingTools(const QStringList& names) {
    return translated(processingToolsText).arg(names.join(QStringLiteral(", ")));
}

QString ReplyStatus::goingToCallFunction(const QString& name) {
    return translated(goingToCallFunctionText).arg(name);
}

QString ReplyStatus::preparingToolCall() {
    return translated(preparingToolCallText);
}

QString ReplyStatus::searchingTheInternet() {
    return translated(searchingTheInternetText);
}

QString ReplyStatus::searchingCompleted() {
    return translated(searchingCompletedText);
}

QString ReplyStatus::callingTool(const QString& name) {
    return translated(callingToolText).arg(name);
}

bool ReplyStatus::isWaitingForWords(const QString& text) {
    return std::ranges::any_of(waitingTexts,
                               [&](const char* source) { return isStatusText(text, source); });
}

bool ReplyStatus::isStatus(const QString& text) {
    return isWaitingForWords(text) || isStatusText(text, callingToolText);
}

} // namespace quillmar
