#pragma once

#include <QList>
#include <QString>

namespace quillmar {

// The record of text that could not be written to its file and was kept
// elsewhere instead (in the draft, or in a file of its own in the "Local"
// source, sealed when secret), so that the next start can say where it went:
// a termination keeps it without a word to anyone, and a program that is
// killed leaves what it kept while it ran. An entry lives while its text
// waits; a save of its file that succeeds, the person letting the text go,
// or a notice that told where it went, forgets it. Kept in the user
// defaults; thread safe.
class KeptUnsavedText {
public:
    struct Entry {
        // The file the text belongs in.
        QString path;
        // Where the text is kept.
        QString keptIn;
        // Why it could not be written to its file.
        QString reason;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    KeptUnsavedText() = delete;

    // In place of an earlier entry for the same file.
    static void remember(const Entry& entry);
    static void forget(const QString& path);
    // Every entry, in the order remembered; none is left afterwards.
    static QList<Entry> takeAll();
};

} // namespace quillmar
