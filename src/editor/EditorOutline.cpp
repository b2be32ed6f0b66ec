/*
 * Keeps a parsed outline in step with the editor's text by re-parsing around an edit, by parsing a
 * short text at once, or by a build in the background. recordTextEdit() gathers edits until
 * update() or applyPendingEdit() uses them, so an edit must be recorded before the update that
 * follows it. During a build the edits are gathered there, and finishBuild() applies them to the
 * result.
 */
#include "editor/EditorOutline.h"

#include <QPointer>
#include <memory>

namespace quillmar {

EditorOutline::EditorOutline(TextProvider currentText, QObject* parent)
    : QObject(parent)
    , currentText_(std::move(currentText)) {}

EditorOutline::~EditorOutline() {
    cancelBuild();
}

void EditorOutline::recordTextEdit(const TextEdit& edit) {
    pendingTextEdit_ = TextEdit::merged(pendingTextEdit_, edit);
}

void EditorOutline::reset() {
    cancelBuild();
    outline_.reset();
    pendingTextEdit_.reset();
}

void EditorOutline::adopt(std::optional<MarkdownOutline> outline) {
    outline_ = std::move(outline);
    if (outline_)
        outline_->openRoomForEdits();
}

std::optional<MarkdownOutline::Edit> EditorOutline::applyEdit(MarkdownOutline& outline,
                                                              const TextEdit& edit,
                                                              const SplitText& text,
                                                              qsizetype limit) {
    // The re-parse takes in at least the new text of the edit.
    if (edit.newLength() > limit)
        return std::nullopt;
    return outline.applyEdit(Range(edit.location, edit.oldLength()), edit.newLength(), text, limit);
}

void EditorOutline::update(const QString& text) {
    // A running build is not restarted at each edit; its result is brought up to date when it
    // arrives.
    if (build_) {
        foldPendingEditIntoBuild();
        return;
    }
    // Only lengths are compared here, so a replacement of equal length is noticed only through its
    // recorded edit.
    if (outline_ && !pendingTextEdit_ && outline_->length() == text.size())
        return;
    if (outline_ && pendingTextEdit_) {
        // A short text may be re-parsed up to its full length, as the parse below would do anyway;
        // a longer one only up to ReparseLimit.
        const qsizetype limit = text.size() <= SynchronousParseLimit ? text.size() : ReparseLimit;
        if (applyEdit(*outline_, *pendingTextEdit_, text, limit)) {
            pendingTextEdit_.reset();
            return;
        }
    }
    // The edit is no longer needed, because both ways below parse the current text, which already
    // contains it.
    pendingTextEdit_.reset();
    outline_.reset();
    if (text.size() <= SynchronousParseLimit) {
        // None only when the parse found more tokens than the limit.
        if (auto outline = MarkdownOutline::parsePieces(
                text, PieceLength, [] { return false; }, {}, SynchronousTokenLimit)) {
            adopt(std::move(outline));
            return;
        }
    }
    startBuild(text);
}

std::optional<MarkdownOutline::Edit> EditorOutline::applyPendingEdit(const SplitText& text) {
    if (!outline_ || !pendingTextEdit_)
        return std::nullopt;
    auto edit = applyEdit(*outline_, *pendingTextEdit_, text, ReparseLimit);
    // A refused edit stays pending, so that the next update() can still deal with it.
    if (edit)
        pendingTextEdit_.reset();
    return edit;
}

void EditorOutline::foldPendingEditIntoBuild() {
    if (!build_ || !pendingTextEdit_)
        return;
    build_->edit = TextEdit::merged(build_->edit, pendingTextEdit_);
    pendingTextEdit_.reset();
}

void EditorOutline::startBuild(const QString& text) {
    cancelBuild();
    const std::int64_t generation = ++generation_;
    build_ = Build{generation, std::nullopt, dispatch::CancellationFlag()};
    // The parse owns its copy of the text and learns of cancellation only
    // through the flag; the result comes back to the main thread, where the
    // generation decides whether it is still wanted.
    dispatch::runInBackground([text = QString(text), cancellation = build_->cancellation,
                               self = QPointer<EditorOutline>(this), generation] {
        auto outline = MarkdownOutline::parsePieces(
            text, PieceLength, [cancellation] { return cancellation.isCancelled(); });
        if (!outline)
            return;
        // The copy the outline edits is made here, off the main thread.
        outline->openRoomForEdits();
        auto result = std::make_shared<MarkdownOutline>(std::move(*outline));
        dispatch::runOnMainThread([self, generation, result] {
            if (self && self->build_ && self->build_->generation == generation)
                self->finishBuild(std::move(*result));
        });
    });
}

// The flag may be set after the parse has ended. The result on its way to the main thread then
// finds no build, or one of another generation, and is discarded.
void EditorOutline::cancelBuild() {
    if (build_)
        build_->cancellation.cancel();
    build_.reset();
}

void EditorOutline::finishBuild(MarkdownOutline outline) {
    // Joins the edits folded into the build with any recorded since, and must come before both are
    // cleared.
    const std::optional<TextEdit> edit = TextEdit::merged(build_->edit, pendingTextEdit_);
    build_.reset();
    pendingTextEdit_.reset();
    const QString text = currentText_();
    // The outline describes the text as it was when the build started. An edit too large to apply
    // starts a new build from the current text, and the signal then waits for that one.
    if (edit && !applyEdit(outline, *edit, text, ReparseLimit)) {
        startBuild(text);
        return;
    }
    outline_ = std::move(outline);
    emit buildDidFinish();
}

} // namespace quillmar
