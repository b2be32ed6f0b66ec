#pragma once

#include <QString>
#include <QStringList>

namespace quillmar {

// The texts a reply shows in place of words: while it waits for the vendor's
// words and while one of its tools runs. None of them is ever the reply's
// words: a reply stopped while it waits is left with no words at all, and
// none of them goes to a vendor as what the assistant said.
//
// A chat file keeps no mark of them, so a reply saved with one (a tool that
// ran when the application ended, or a chat saved by an earlier version) is
// told by its text, in the language of this run or in English.
class ReplyStatus {
public:
    // A new reply waiting for its first word.
    static QString thinking();
    // A further tool round waiting for the vendor, with the names of the
    // reply's tools.
    static QString processingTools(const QStringList& names);
    // The vendor has begun a function call.
    static QString goingToCallFunction(const QString& name);
    // The words streaming in are a tool call written as text.
    static QString preparingToolCall();
    static QString searchingTheInternet();
    static QString searchingCompleted();
    // One of the reply's tools runs.
    static QString callingTool(const QString& name);

    // Whether text is one of the texts shown while the reply waits for the
    // vendor's words: any of the above but callingTool().
    static bool isWaitingForWords(const QString& text);
    // Whether text is any of the above.
    static bool isStatus(const QString& text);
};

} // namespace quillmar
