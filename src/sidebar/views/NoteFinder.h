#pragma once

#include "platform/core/Range.h"
#include "sidebar/views/ContentFinder.h"
#include "sidebar/views/FindHighlightOverlay.h"
#include "textkit/QMTextView.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace quillmar {

// The finder of an open note: the find bar's query in the note's text view.
// It selects and reveals one match at a time, selects all of them, replaces
// one or all (as one undo step) and follows the user's edits while the bar is
// open. All ranges are UTF-16 ranges of the view's string.
//
// Match highlights are painted by an overlay on the view's viewport:
// highlightedMatches() in the all-matches colour and currentHighlight() in the
// current colour; they never touch the text, the file or undo.
class NoteFinder : public ContentFinder {
    Q_OBJECT
public:
    // We hold at most this many matches, so the counter, the highlights and a
    // replace-all stay bounded on huge notes.
    static constexpr qsizetype MatchLimit = 10'000;
    // Space kept between the replace row and the first line of text.
    static constexpr double OverlayGap = 8;

    // Both views are held weakly; the finder follows the edits of the
    // storage the view has now.
    NoteFinder(QMTextView* textView, QWidget* replaceHostView, QObject* parent = nullptr);
    // Takes its highlight layer away with it.
    ~NoteFinder() override;

    // How one match is brought into view and selected; by default the view
    // selects it and scrolls to it. The note editor also unfolds headers here.
    void setRevealer(std::function<void(Range)> revealer) { revealer_ = std::move(revealer); }

    bool canFind() const override;
    qsizetype matchCount() const override { return qsizetype(matches_.size()); }
    std::optional<qsizetype> currentMatchIndex() const override;
    std::optional<QString> selectedText() const override;
    QWidget* focusView() const override;
    void beginFinding() override;
    void endFinding() override;
    void search(const std::optional<NoteSearchQuery>& query, bool revealing) override;
    bool selectNextMatch(bool forward) override;
    bool canReplace() const override;
    QWidget* replaceHostView() const override { return replaceHostView_; }
    void setTopOverlayHeight(double height) override;
    void replaceCurrent(const QString& replacement, bool findNext) override;
    void replaceAll(const QString& replacement, bool inSelection) override;
    bool selectAllMatches(bool inSelection) override;

    const std::vector<Range>& matches() const { return matches_; }
    bool isActive() const { return isActive_; }
    std::int64_t searchAnchor() const { return searchAnchor_; }
    // The matches painted in the all-matches colour; empty while nothing is painted.
    std::vector<Range> highlightedMatches() const;
    std::optional<Range> currentHighlight() const { return currentHighlight_; }
    // The layer that paints the highlights; none until something was painted.
    FindHighlightOverlay* highlightOverlay() const { return overlay_; }
    // The part of the view's top inset that this finder added for the replace row.
    double addedTopInset() const { return addedTopInset_; }

private:
    void runSearch(bool revealing);
    void paintHighlights();
    void updateCurrentHighlight();
    void removeHighlights();
    void reveal(Range range);
    std::vector<Range> targets(bool inSelection) const;
    // Replaces the ranges of text (the view's whole string) as one change.
    void apply(const QString& text, const std::vector<Range>& ranges,
               const std::vector<QString>& replacements);
    void textDidProcessEditing(int mask);
    void showHighlights();

    QPointer<QMTextView> textView_;
    QPointer<QWidget> replaceHostView_;
    std::optional<NoteSearchQuery> query_;
    std::vector<Range> matches_;
    std::int64_t searchAnchor_ = 0;
    bool isActive_ = false;
    bool hasHighlights_ = false;
    std::optional<Range> currentHighlight_;
    bool needsRefresh_ = false;
    double addedTopInset_ = 0;
    std::function<void(Range)> revealer_;
    QPointer<FindHighlightOverlay> overlay_;
};

} // namespace quillmar
