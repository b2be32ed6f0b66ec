#pragma once

#include <QList>
#include <QString>

namespace quillmar {

// The record of conflict copies that nobody was told of yet: one kept while
// the application ended (by its last saves, or settled in the background
// after them, when the main thread no longer runs), so that the next start
// names it. A copy settled in the background is remembered at once and
// forgotten when the main thread tells of it. Kept in the user defaults;
// thread safe.
class KeptConflictCopies {
public:
    struct Entry {
        // The file the copy was kept of.
        QString path;
        // The copy.
        QString copyPath;
        // Another program held the file open for writing, and may have gone
        // on writing into the copy.
        bool heldOpen = false;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    KeptConflictCopies() = delete;

    // In place of an earlier entry for the same copy.
    static void remember(const Entry& entry);
    static void forget(const QString& copyPath);
    // Every entry, in the order remembered; none is left afterwards.
    static QList<Entry> takeAll();
};

} // namespace quillmar
