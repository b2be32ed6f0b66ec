#pragma once

#include "editor/TextEdit.h"
#include "markdown/MarkdownOutline.h"
#include "platform/core/Dispatch.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace quillmar {

// The block outline of the note an editor shows, kept current with the
// note's character edits. The outline of a text of up to
// SynchronousParseLimit units is parsed on the calling (main) thread in
// parallel pieces, unless it holds more than SynchronousTokenLimit tokens; a
// longer or denser text is parsed on the background pool under a
// generation number and a cancellation flag, and a build that has been
// superseded or cancelled is dropped when it comes back. Edits are recorded
// and applied to the outline incrementally at the next update; edits made
// while a build runs are collected and applied to its result.
//
// States: none (no outline, no build), current (outline, no pending edit),
// edited (outline and a pending edit), building (a build runs; edits are
// folded into it at each update). Main thread only, except the parse of a
// build, which works on its own copy of the text.
class EditorOutline : public QObject {
    Q_OBJECT

public:
    // Longest text parsed on the main thread; longer ones are built in the background.
    static constexpr qsizetype SynchronousParseLimit = 4'000'000;
    // Most tokens a parse on the main thread may find, about what a note of
    // SynchronousParseLimit units holds (one token per 16 units). A text
    // denser in tokens ("[a](b)" over and over) costs several times as much
    // per unit, all of it on one thread when it is one line, so its build
    // moves to the background as soon as it finds more.
    static constexpr qsizetype SynchronousTokenLimit = SynchronousParseLimit / 16;
    // Smallest piece of the parallel parse of a whole text.
    static constexpr qsizetype PieceLength = 262'144;
    // The most the incremental update of a long text may re-parse before it
    // gives up and the outline is built anew.
    static constexpr qsizetype ReparseLimit = 1'000'000;

    // currentText answers the text the editor shows now; a finished build
    // reads it to apply the edits made while it ran.
    using TextProvider = std::function<QString()>;

    explicit EditorOutline(TextProvider currentText, QObject* parent = nullptr);
    ~EditorOutline() override;

    // Present only while it is known to describe the text (see the states).
    const std::optional<MarkdownOutline>& outline() const { return outline_; }
    MarkdownOutline* mutableOutline() { return outline_ ? &*outline_ : nullptr; }
    const std::optional<TextEdit>& pendingTextEdit() const { return pendingTextEdit_; }
    bool isBuilding() const { return build_.has_value(); }
    // The edits collected while the running build parses.
    std::optional<TextEdit> buildEdit() const { return build_ ? build_->edit : std::nullopt; }
    // The number of the latest build; it only grows.
    std::int64_t buildGeneration() const { return generation_; }

    // Merges a character edit into the pending edit.
    void recordTextEdit(const TextEdit& edit);
    // Back to none: cancels any build and forgets the outline and the edit.
    void reset();
    // Takes an outline built elsewhere for the current text (none stays none).
    void adopt(std::optional<MarkdownOutline> outline);
    // Brings the outline up to date with text: applies the pending edit, or
    // parses the text (on this thread, or by starting a build when it is
    // longer than SynchronousParseLimit or holds more than
    // SynchronousTokenLimit tokens). While a build runs, the pending edit
    // goes into the build instead.
    void update(const QString& text);
    // Applies the pending edit to the outline for the keystroke path, with
    // ReparseLimit; none when there is no outline, no edit, or the outline
    // cannot take it (the caller renders anew). The pending edit is dropped
    // once it was applied.
    std::optional<MarkdownOutline::Edit> applyPendingEdit(const SplitText& text);
    // While a build runs: the pending edit joins the build's edit.
    void foldPendingEditIntoBuild();
    // Drops the pending edit (after the caller took it some other way).
    void clearPendingTextEdit() { pendingTextEdit_.reset(); }

    void startBuild(const QString& text);
    void cancelBuild();

signals:
    // A build finished and its outline, with the edits made meanwhile, is
    // current now; the editor renders it.
    void buildDidFinish();

private:
    struct Build {
        std::int64_t generation = 0;
        std::optional<TextEdit> edit;
        dispatch::CancellationFlag cancellation;
    };

    // The main thread's part of a build that is still current.
    void finishBuild(MarkdownOutline outline);
    static std::optional<MarkdownOutline::Edit> applyEdit(MarkdownOutline& outline,
                                                          const TextEdit& edit,
                                                          const SplitText& text, qsizetype limit);

    TextProvider currentText_;
    std::optional<MarkdownOutline> outline_;
    std::optional<TextEdit> pendingTextEdit_;
    std::optional<Build> build_;
    std::int64_t generation_ = 0;
};

} // namespace quillmar
