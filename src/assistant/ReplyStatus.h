#pragma once

#include <QString>
#include <QStringList>
#include <utility>

namespace quillmar {

// What a reply shows in place of its words: while it waits for the vendor's
// words, and while one of the chat's tools runs for it. A reply holds it
// beside its words (MessageModel::status), never in them, so any text the
// vendor sends is the reply's words, whatever it reads like; a status is
// neither stored nor sent to a vendor.
class ReplyStatus {
public:
    // A new reply waiting for its first word.
    static ReplyStatus thinking();
    // A further tool round waiting for the vendor, with the names of the
    // reply's tools.
    static ReplyStatus processingTools(const QStringList& names);
    // The vendor has begun a function call.
    static ReplyStatus goingToCallFunction(const QString& name);
    // The words streaming in are a tool call written as text.
    static ReplyStatus preparingToolCall();
    static ReplyStatus searchingTheInternet();
    static ReplyStatus searchingCompleted();
    // The agent runs a tool of its own, titled title; the reply still waits
    // for the agent's words.
    static ReplyStatus agentCallingTool(const QString& title);
    // One of the chat's tools runs for the reply, which it goes on doing
    // after the stop button.
    static ReplyStatus callingTool(const QString& name);

    const QString& text() const { return text_; }
    bool isToolRunning() const { return toolRunning_; }

private:
    ReplyStatus(QString text, bool toolRunning)
        : text_(std::move(text))
        , toolRunning_(toolRunning) {}

    QString text_;
    bool toolRunning_;
};

} // namespace quillmar
