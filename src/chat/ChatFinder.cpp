/*
 * Finds a query in a chat's messages and shows the matches in the table's text views. A search
 * rebuilds the match list, which stays in row order; selecting a match scrolls to it, and
 * repainting hands each built cell its share of the list. Matches are computed from the message
 * content, while highlights are drawn on what a text view holds, so ranges are checked against the
 * view's text before use. The current match is an index into the list and has to be reset or
 * looked up again whenever the list is rebuilt.
 */
#include "chat/ChatFinder.h"

#include "chat/ChatTableView.h"
#include "chat/MessageTextView.h"
#include "chat/RowChatCell.h"
#include "platform/text/LayoutManager.h"
#include "sidebar/views/FindHighlightOverlay.h"

#include <QApplication>

namespace quillmar {

namespace {

// The delay after the last change of the rows before the query runs again.
constexpr int RefreshDelayMilliseconds = 250;

// The user's typed messages and the assistant's replies; attached files and
// any other role are rows that are never searched.
bool isSearched(const MessageModel& message) {
    if (message.role == u"user")
        return message.kind != u"file";
    return message.role == u"system";
}

} // namespace

ChatFinder::ChatFinder(ChatTableView* tableView, QWidget* composer,
                       std::function<QList<MessagePointer>()> messages,
                       std::function<bool()> isLocked, QObject* parent)
    : ContentFinder(parent)
    , tableView_(tableView)
    , composer_(composer)
    , messages_(std::move(messages))
    , isLocked_(std::move(isLocked)) {
    // Starting a running QTimer restarts it, so a burst of row changes ends in a single refresh.
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(RefreshDelayMilliseconds);
    connect(&refreshTimer_, &QTimer::timeout, this, &ChatFinder::refreshAfterChange);
}

bool ChatFinder::canFind() const {
    return !isLocked_();
}

std::optional<QString> ChatFinder::selectedText() const {
    if (!tableView_)
        return std::nullopt;
    // The focus may sit on the text view's viewport.
    MessageTextView* focused = nullptr;
    for (QWidget* widget = QApplication::focusWidget(); widget && !focused;
         widget = widget->parentWidget())
        focused = qobject_cast<MessageTextView*>(widget);
    if (!focused || !tableView_->isAncestorOf(focused))
        return std::nullopt;
    const Range selected = focused->selectedRange();
    // An empty selection, or one that reaches past the text, counts as no selection.
    if (selected.length < 1 || selected.end() > focused->string().size())
        return std::nullopt;
    return focused->string().mid(selected.location, selected.length);
}

void ChatFinder::beginFinding() {
    isActive_ = true;
    // The row is remembered once per find session, so each revealing search starts from the same
    // place even after an earlier one has scrolled the table.
    anchorRow_ = visibleRows().first;
}

void ChatFinder::endFinding() {
    // The flag has to be cleared before the repaint: decorateMatches() then wants no highlights
    // and empties the overlays.
    isActive_ = false;
    currentIndex_.reset();
    refreshTimer_.stop();
    repaintRows();
}

void ChatFinder::search(const std::optional<NoteSearchQuery>& query, bool revealing) {
    query_ = query;
    currentIndex_.reset();
    recomputeMatches();
    if (revealing && !matches_.empty()) {
        // The first match at or below the anchor row is selected; when all matches lie above it,
        // the selection wraps to the first one.
        const auto from =
            std::find_if(matches_.begin(), matches_.end(),
                         [this](const Match& match) { return match.row >= anchorRow_; });
        select(from == matches_.end() ? 0 : from - matches_.begin());
        return;
    }
    repaintRows();
}

bool ChatFinder::selectNextMatch(bool forward) {
    if (matches_.empty())
        return false;
    const auto count = qsizetype(matches_.size());
    if (currentIndex_) {
        // Both directions wrap. With 3 matches, going back from index 0 gives (0 + 3 - 1) % 3 = 2;
        // adding the count keeps the dividend from going negative.
        select(forward ? (*currentIndex_ + 1) % count : (*currentIndex_ + count - 1) % count);
        return true;
    }
    // Without a current match the move starts from what is on screen: forward from the first
    // visible row, backward from the last visible one.
    const auto [first, end] = visibleRows();
    if (forward) {
        const auto found = std::find_if(matches_.begin(), matches_.end(),
                                        [first](const Match& match) { return match.row >= first; });
        select(found == matches_.end() ? 0 : found - matches_.begin());
    } else {
        const auto found = std::find_if(matches_.rbegin(), matches_.rend(),
                                        [end](const Match& match) { return match.row < end; });
        // Turns the reverse iterator into a forward index. With 5 matches and the third from the
        // back found, rend() - found is 3, so index 2 is selected.
        select(found == matches_.rend() ? count - 1 : matches_.rend() - found - 1);
    }
    return true;
}

void ChatFinder::recomputeMatches() {
    matches_.clear();
    if (!query_)
        return;
    const QList<MessagePointer> messages = messages_();
    for (int row = 0; row < messages.size(); ++row) {
        const MessageModel& message = *messages.at(row);
        if (!isSearched(message))
            continue;
        for (const Range& range :
             query_->ranges(message.content, MatchLimit - qsizetype(matches_.size())))
            matches_.push_back({row, range});
        // Each message is asked only for as many matches as are left under the limit; the loop
        // stops once nothing is left.
        if (qsizetype(matches_.size()) >= MatchLimit)
            break;
    }
}

void ChatFinder::select(qsizetype index) {
    if (!tableView_)
        return;
    // The index is set before scrolling and repainting, because decorateMatches() reads it to tell
    // the current match from the others.
    currentIndex_ = index;
    const Match match = matches_.at(size_t(index));
    tableView_->scrollRowToVisible(match.row);
    repaintRows();
    RowChatCell* cell = tableView_->cellAt(match.row);
    MessageTextView* textView = cell ? cell->textView() : nullptr;
    // The row may have no cell, or its text view may hold less text than the range needs. The
    // match stays current, but no exact position can be shown.
    if (!textView || textView->string().size() < match.range.end())
        return;
    if (LayoutManager* layout = textView->layoutManager()) {
        const Range glyphs = layout->glyphRangeForCharacterRange(match.range, nullptr);
        const QRectF inContainer =
            layout->boundingRectForGlyphRange(glyphs, textView->textContainer());
        // The rectangle goes from container to viewport coordinates by the container's origin, and
        // from there to the text view's own by the viewport's position.
        const QRect inView = inContainer.translated(textView->textContainerOrigin())
                                 .toAlignedRect()
                                 .translated(textView->viewport()->pos());
        tableView_->scrollRectToVisible(textView, inView);
    }
    // Once the scrolled row has been laid out.
    QTimer::singleShot(0, textView, [textView, range = match.range] {
        // The text may have changed before the timer fires, so the range is checked again. With
        // the text view as the timer's context, the call is dropped if the view is destroyed
        // first.
        if (textView->string().size() >= range.end())
            textView->showFindIndicatorForRange(range);
    });
}

void ChatFinder::decorateMatches(MessageTextView* textView, int row) {
    std::vector<Range> wanted;
    std::optional<Range> current;
    if (isActive_) {
        // The matches are in row order.
        const auto [begin, end] =
            std::equal_range(matches_.begin(), matches_.end(), Match{row, {}},
                             [](const Match& a, const Match& b) { return a.row < b.row; });
        const qsizetype length = textView->string().size();
        for (auto match = begin; match != end; ++match) {
            // A range past the end of the shown text is skipped, not clipped.
            if (match->range.end() > length)
                continue;
            wanted.push_back(match->range);
            if (currentIndex_ && match - matches_.begin() == *currentIndex_)
                current = match->range;
        }
    }
    // Until some row has had a highlight, no text view can have an overlay from here, so the child
    // lookup is saved. Afterwards an empty list must go on, since it clears an existing overlay.
    if (!hasDecorated_ && wanted.empty())
        return;
    hasDecorated_ = true;
    auto* overlay = textView->viewport()->findChild<FindHighlightOverlay*>(
        QString(), Qt::FindDirectChildrenOnly);
    if (!overlay && wanted.empty())
        return;
    if (!overlay) {
        overlay = new FindHighlightOverlay(textView);
        overlay->show();
    }
    overlay->setHighlights(std::move(wanted), current);
}

void ChatFinder::repaintRows() {
    if (!tableView_)
        return;
    // The rows without a cell are decorated when the pane makes their cells.
    for (const auto& [row, cell] : tableView_->builtCells()) {
        if (cell->message() && cell->message()->kind != u"file")
            decorateMatches(cell->textView(), row);
    }
}

std::pair<int, int> ChatFinder::visibleRows() const {
    return tableView_ ? tableView_->visibleRowRange() : std::pair(0, 0);
}

void ChatFinder::scheduleRefresh() {
    if (isActive_ && query_)
        refreshTimer_.start();
}

void ChatFinder::refreshAfterChange() {
    std::optional<Match> current;
    // The match is copied, since recomputeMatches() clears the list the index points into.
    if (currentIndex_ && size_t(*currentIndex_) < matches_.size())
        current = matches_[size_t(*currentIndex_)];
    recomputeMatches();
    currentIndex_.reset();
    if (current) {
        // Row and range must both be equal. If the match has moved to another row, nothing is
        // current afterwards, and the next move starts from the visible rows.
        const auto found = std::find(matches_.begin(), matches_.end(), *current);
        if (found != matches_.end())
            currentIndex_ = found - matches_.begin();
    }
    repaintRows();
    if (onMatchesChange)
        onMatchesChange();
}

} // namespace quillmar
