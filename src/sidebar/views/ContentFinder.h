#pragma once

#include "sidebar/NoteSearchQuery.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace quillmar {

// What the find bar drives in the shown document: a document's finder holds
// the matches of the bar's query and moves, selects and replaces them. The
// bar holds its finder weakly (through QPointer), so finders are QObjects.
// A read-only finder implements only the requirements up to
// selectNextMatch(); the replacing ones default to "cannot replace".
class ContentFinder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Called by the finder whenever its matches changed on their own (after
    // an edit of the document); the bar refreshes its counter.
    std::function<void()> onMatchesChange;

    // Finding is possible now (the text view is selectable; the chat is not locked).
    virtual bool canFind() const = 0;
    virtual qsizetype matchCount() const = 0;
    // The zero-based index of the match that counts as the current one.
    virtual std::optional<qsizetype> currentMatchIndex() const = 0;
    // The text of a non-empty selection in the document.
    virtual std::optional<QString> selectedText() const = 0;
    // Takes the keyboard focus when the bar closes while a field was edited.
    virtual QWidget* focusView() const = 0;
    // The bar opened on this finder: show matches, remember where to start.
    virtual void beginFinding() = 0;
    // The bar closed or moved to another finder: stop showing matches.
    virtual void endFinding() = 0;
    // Stores the query and recomputes the matches; revealing also selects the
    // first match at or after the remembered start (wrapping). No query
    // clears the matches.
    virtual void search(const std::optional<NoteSearchQuery>& query, bool revealing) = 0;
    // Selects the next or previous match, wrapping; false without matches.
    virtual bool selectNextMatch(bool forward) = 0;

    virtual bool canReplace() const { return false; }
    // The view inside which the bar places its replace row.
    virtual QWidget* replaceHostView() const { return nullptr; }
    // The replace row covers this many points at the top of the host (0 when hidden).
    virtual void setTopOverlayHeight(double height) { (void)height; }
    virtual void replaceCurrent(const QString& replacement, bool findNext) {
        (void)replacement;
        (void)findNext;
    }
    virtual void replaceAll(const QString& replacement, bool inSelection) {
        (void)replacement;
        (void)inSelection;
    }
    // Selects all matches (or those inside the selection); false when none.
    virtual bool selectAllMatches(bool inSelection) {
        (void)inSelection;
        return false;
    }
};

// Adopted by document view controllers that can be searched by the find bar.
class ContentFinding {
public:
    virtual ~ContentFinding() = default;
    // The controller's finder, created on first use over its own views and kept.
    virtual ContentFinder* contentFinder() = 0;
};

} // namespace quillmar
