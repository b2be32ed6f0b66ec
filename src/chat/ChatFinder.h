#pragma once

#include "assistant/MessageModel.h"
#include "platform/core/Range.h"
#include "sidebar/views/ContentFinder.h"

#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

namespace quillmar {

class ChatTableView;
class MessageTextView;

// The find bar's target in a chat: the query's matches in the messages'
// text, one row per message. The user's own messages (not attached files)
// and the assistant's replies are searched; the matches of the rows on
// screen are highlighted in their text views, and moving to a match scrolls
// its row and range into view. It cannot replace.
//
// Rows made later are highlighted when the chat pane makes them
// (decorateMatches()); after the chat's rows change the pane asks for a
// refresh, which runs once the rows have been quiet for refreshDelay.
// Main thread only.
class ChatFinder : public ContentFinder {
    Q_OBJECT
public:
    // Matches across the whole chat are capped so a long chat stays bounded.
    static constexpr qsizetype MatchLimit = 10'000;

    struct Match {
        int row = 0;
        Range range;
        bool operator==(const Match&) const = default;
    };

    // Both views are held weakly; the closures give the chat's messages and
    // whether it is locked now.
    ChatFinder(ChatTableView* tableView, QWidget* composer,
               std::function<QList<MessagePointer>()> messages, std::function<bool()> isLocked,
               QObject* parent = nullptr);

    bool canFind() const override;
    qsizetype matchCount() const override { return qsizetype(matches_.size()); }
    std::optional<qsizetype> currentMatchIndex() const override { return currentIndex_; }
    std::optional<QString> selectedText() const override;
    QWidget* focusView() const override { return composer_; }
    void beginFinding() override;
    void endFinding() override;
    void search(const std::optional<NoteSearchQuery>& query, bool revealing) override;
    bool selectNextMatch(bool forward) override;

    // Paints the matches of row into its text view (none while inactive).
    void decorateMatches(MessageTextView* textView, int row);
    // Runs refreshAfterChange() after refreshDelay, replacing a pending run;
    // only while active with a query.
    void scheduleRefresh();
    // Runs the query again over the current messages, keeping the current
    // match where it still is.
    void refreshAfterChange();

    bool isActive() const { return isActive_; }
    const std::optional<NoteSearchQuery>& query() const { return query_; }
    const std::vector<Match>& matches() const { return matches_; }
    // Tests shorten it.
    void setRefreshDelay(int milliseconds) { refreshTimer_.setInterval(milliseconds); }

private:
    void recomputeMatches();
    void select(qsizetype index);
    void repaintRows();
    // The first visible row and the row after the last visible one; both 0
    // when no row shows.
    std::pair<int, int> visibleRows() const;

    QPointer<ChatTableView> tableView_;
    QPointer<QWidget> composer_;
    std::function<QList<MessagePointer>()> messages_;
    std::function<bool()> isLocked_;
    std::optional<NoteSearchQuery> query_;
    std::vector<Match> matches_;
    std::optional<qsizetype> currentIndex_;
    int anchorRow_ = 0;
    bool isActive_ = false;
    bool hasDecorated_ = false;
    QTimer refreshTimer_;
};

} // namespace quillmar
