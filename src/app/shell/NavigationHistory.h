#pragma once

#include <QList>
#include <QUrl>
#include <optional>

namespace quillmar {

// The back/forward list of the main window: the file URLs of the notes, chats
// and board packages the user opened, oldest first, with a current position.
// Entries whose files are missing are skipped (tested afresh on every call,
// never cached) but never removed, so an entry that comes back counts again.
// Moves and renames in the sidebar rewrite the entries. Not persisted; main
// thread only.
class NavigationHistory {
public:
    // More entries than this drop the oldest ones.
    static constexpr qsizetype maximumEntries = 100;

    const QList<QUrl>& urls() const { return urls_; }
    // The current entry's position; -1 while the list is empty.
    qsizetype index() const { return index_; }

    // Some entry before, respectively after, the current one exists on disk.
    bool canGoBack() const;
    bool canGoForward() const;

    // Records a newly opened item as the current entry, dropping the forward
    // part. Pushing the current entry again (in any spelling of its path)
    // changes nothing, so opening an entry through back or forward keeps the
    // forward part.
    void push(const QUrl& url);
    // Moves to the nearest earlier, respectively later, entry that exists and
    // returns it; none, with the position unchanged, when there is none.
    std::optional<QUrl> goBack();
    std::optional<QUrl> goForward();
    // After the item at from moved to to: the entry for from itself and every
    // entry below it (its path starts with from's path and "/") follow it.
    // Paths compare as exact, case-sensitive strings.
    void itemDidMove(const QUrl& from, const QUrl& to);

private:
    bool exists(qsizetype position) const;

    QList<QUrl> urls_;
    qsizetype index_ = -1;
};

} // namespace quillmar
