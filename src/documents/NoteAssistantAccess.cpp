// The note pane's side of the assistant's tools: reading the editor's text
// and selections, unlocking a secret note on the assistant's behalf, and the
// guarded replacements of the whole text or of the selections.

#include "assistant/tools/NoteAssistantToolResult.h"
#include "assistant/tools/NoteAssistantVersions.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "storage/FileModel.h"
#include "storage/ItemNames.h"

#include <QCoreApplication>
#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <numeric>

namespace quillmar {

namespace {

// An id is the selection's index in the current list, such as "selection_0" for the first.
// assistantReplaceSelections() rebuilds the ids from the same list, so they have meaning only
// together with the version they were read with.
QString selectionID(qsizetype index) {
    return QStringLiteral("selection_") + QString::number(index);
}

// The range clamped to a text of the given length.
Range clamped(Range range, std::int64_t length) {
    // With a length of 10, a range at 8 of length 5 becomes 8 with length 2, and one at 12 becomes
    // the empty range at 10.
    const std::int64_t start = std::clamp<std::int64_t>(range.location, 0, length);
    return Range(start, std::clamp<std::int64_t>(range.length, 0, length - start));
}

QList<Range> toList(const std::vector<Range>& ranges) {
    return QList<Range>(ranges.begin(), ranges.end());
}

} // namespace

QList<Range> NoteViewController::assistantSelectedRanges() {
    return toList(textView()->multiCursorSelectedRanges());
}

// Gives nothing in preview mode, while the note is locked or without a file. The version is
// computed from the text and the selected ranges together, so it stands for both.
std::optional<NoteAssistantFileSnapshot> NoteViewController::assistantFileSnapshot() {
    if (isPreviewMode_ || isLocked() || !fileModel_) {
        return std::nullopt;
    }
    const QString text = textView()->string();
    return NoteAssistantFileSnapshot{.url = fileModel_->url(),
                                     .type = NoteAssistantFileType::markdown,
                                     .content = text,
                                     .version = contentVersion(text, assistantSelectedRanges())};
}

QJsonObject NoteViewController::assistantSelections() {
    const auto snapshot = assistantFileSnapshot();
    if (!snapshot) {
        // The keys are the same as for an open note, so a reader of the result can rely on them
        // being there.
        return {{QStringLiteral("path"), QJsonValue::Null},
                {QStringLiteral("type"), rawValue(NoteAssistantFileType::unknown)},
                {QStringLiteral("version"), QString()},
                {QStringLiteral("selections"), QJsonArray()}};
    }
    const QString& text = snapshot->content;
    const QList<Range> ranges = assistantSelectedRanges();
    QJsonArray selections;
    for (qsizetype index = 0; index < ranges.size(); ++index) {
        const Range range = clamped(ranges[index], text.size());
        selections.append(
            selectionObject(selectionID(index), range, text.mid(range.location, range.length)));
    }
    return {{QStringLiteral("path"), snapshot->url.toLocalFile()},
            {QStringLiteral("type"), rawValue(snapshot->type)},
            {QStringLiteral("version"), snapshot->version},
            {QStringLiteral("selections"), selections}};
}

// Answers at once when there is nothing to unlock. Otherwise it asks in a loop: an empty or wrong
// password shows an alert and asks again, and the loop ends when the note is unlocked, the user
// gives up or the note is no longer the one shown.
QJsonObject NoteViewController::assistantRequestSecretAccess() {
    const auto unlocked = [this](bool withPath) {
        QJsonObject result{{QStringLiteral("ok"), true}, {QStringLiteral("unlocked"), true}};
        // The path is left out for the first caller below, where fileModel_ may be null.
        if (withPath) {
            result.insert(QStringLiteral("path"), fileModel_->url().toLocalFile());
        }
        return result;
    };
    const QJsonObject cancelled{
        {QStringLiteral("ok"), false},
        {QStringLiteral("cancelled"), true},
        {QStringLiteral("error"), QStringLiteral("The secret note was not unlocked.")}};
    if (!fileModel_ || !isSecretContent()) {
        return unlocked(false);
    }
    if (!isLocked()) {
        return unlocked(true);
    }
    // A second request can arrive from within the prompt's event loop. It is turned away instead
    // of opening another prompt over the first.
    if (isAskingAssistantForPassword_) {
        return cancelled;
    }
    // The prompt runs nested event loops, in which the user may close this
    // note: nothing of it is touched once it is gone or shows another file.
    const QPointer<NoteViewController> self(this);
    const QUrl url = fileModel_->url();
    // self is tested first, because fileModel_ is a member and can't be read once the controller
    // is gone. The URL is compared by value, so a different note in the same controller ends the
    // prompt too.
    const auto stillShown = [&] { return self && fileModel_ && fileModel_->url() == url; };
    // Every return from the loop passes through here, so a later request can prompt again.
    const auto endPrompt = qScopeGuard([&] {
        if (self) {
            isAskingAssistantForPassword_ = false;
        }
    });
    isAskingAssistantForPassword_ = true;
    for (;;) {
        QWidget* window = view()->window();
        window->activateWindow();
        window->raise();
        const auto password = environment_.dialogs.askAssistantUnlockPassword(view());
        if (!stillShown()) {
            return cancelled;
        }
        // No password means the prompt was dismissed and ends the loop, unlike an empty one, which
        // is answered with an alert.
        if (!password) {
            updateSecretContentPresentation();
            return cancelled;
        }
        QString message;
        if (password->isEmpty()) {
            //: Secret content alert
            message = tr("Enter the content password.");
        } else {
            // Waiting can outlast the note as well, so the outcome is looked at only after the
            // check that follows. For a failed unlock, the alert shows the text left in message by
            // this call.
            const UnlockOutcome outcome = unlockAndWait(*password, &message);
            if (!stillShown()) {
                return cancelled;
            }
            switch (outcome) {
            case UnlockOutcome::unlocked:
                if (QWidget* focus = view()->window()->focusWidget()) {
                    focus->clearFocus();
                }
                clearLockScreenPassword();
                return unlocked(true);
            case UnlockOutcome::superseded:
                // Unlocked from the lock screen meanwhile, or loaded again.
                if (!isLocked()) {
                    return unlocked(true);
                }
                // Still locked, so the loop asks again without an alert, as the password was not
                // found to be wrong.
                continue;
            case UnlockOutcome::incorrectPassword:
                //: Secret content alert
                message = tr("Incorrect password.");
                break;
            case UnlockOutcome::failed:
                break;
            }
        }
        environment_.dialogs.showSecretContentAlert(message);
        if (!stillShown()) {
            return cancelled;
        }
    }
}

// The check both replacement methods make before they touch the text; an empty result lets the
// edit go on. The order matters: the path is compared before the version, so a different open note
// is reported as a file change. Only a version mismatch returns the current version.
std::optional<QJsonObject>
NoteViewController::assistantEditRefusal(const QString& expectedPath,
                                         const QString& expectedVersion,
                                         const QString& versionMismatchError) {
    if (isPreviewMode_ || isLocked() || !fileModel_) {
        return toolFailure(QStringLiteral("No editable markdown file is open."));
    }
    if (standardizedPath(fileModel_->url()) !=
        standardizedPath(QUrl::fromLocalFile(expectedPath))) {
        QJsonObject conflict = toolFailure(
            QStringLiteral("The current file changed before the assistant edit was applied."));
        conflict.insert(QStringLiteral("conflict"), true);
        return conflict;
    }
    // Computed anew from the live text and selections, so typing since the assistant's read is
    // noticed even if it has not been saved.
    const QString current = contentVersion(textView()->string(), assistantSelectedRanges());
    if (current != expectedVersion) {
        return QJsonObject{{QStringLiteral("ok"), false},
                           {QStringLiteral("conflict"), true},
                           {QStringLiteral("current_version"), current},
                           {QStringLiteral("error"), versionMismatchError}};
    }
    return std::nullopt;
}

// Shared last step of both replacements, called once the text and the selections are final. The
// version returned is computed after saving, so the assistant can use it as the expected version
// of its next edit without reading the note again.
QJsonObject NoteViewController::finishAssistantEdit() {
    // The text view's change notification has laid out the attachments and
    // marked the note changed; the assistant's edit is written at once.
    shouldSaveData_ = true;
    saveChanges();
    const QString text = textView_->string();
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("path"), fileModel_->url().toLocalFile()},
            {QStringLiteral("type"), rawValue(NoteAssistantFileType::markdown)},
            {QStringLiteral("version"), contentVersion(text, assistantSelectedRanges())}};
}

QJsonObject NoteViewController::assistantReplaceFile(const QString& content,
                                                     const QString& expectedPath,
                                                     const QString& expectedVersion) {
    if (auto refusal = assistantEditRefusal(
            expectedPath, expectedVersion,
            QStringLiteral("The file changed after it was read. Read it again before writing."))) {
        return *refusal;
    }
    // The carets and the line at the top stay with the text they were in.
    if (!textView()->editToChangedText(content)) {
        return toolFailure(QStringLiteral("The editor rejected the replacement."));
    }
    return finishAssistantEdit();
}

QJsonObject NoteViewController::assistantReplaceSelections(const QJsonArray& replacements,
                                                           const QString& expectedPath,
                                                           const QString& expectedVersion) {
    if (auto refusal = assistantEditRefusal(
            expectedPath, expectedVersion,
            QStringLiteral("The selections or file content changed after they were read. Read "
                           "them again before writing."))) {
        return *refusal;
    }
    QHash<QString, QString> contents;
    for (const QJsonValue& element : replacements) {
        const QJsonObject replacement = element.toObject();
        const QJsonValue id = replacement.value(QStringLiteral("id"));
        const QJsonValue content = replacement.value(QStringLiteral("content"));
        // An element that is not an object turns into an empty one and fails here too. The editor
        // has not been touched yet, so one bad element leaves the note as it was.
        if (!id.isString() || !content.isString() || contents.contains(id.toString())) {
            return toolFailure(
                QStringLiteral("Each replacement requires a unique id and content."));
        }
        contents.insert(id.toString(), content.toString());
    }
    NoteTextView* view = textView();
    const QString text = view->string();
    const QList<Range> ranges = assistantSelectedRanges();
    // Each current selection needs its replacement: with two selections, both selection_0 and
    // selection_1 must be present.
    for (qsizetype index = 0; index < ranges.size(); ++index) {
        if (!contents.contains(selectionID(index))) {
            return toolFailure(
                QStringLiteral("Replacement ids must match the current selection ids."));
        }
    }

    // Highest location first, so that each replacement leaves the ranges
    // before it where they were read; equal locations keep their order.
    std::vector<qsizetype> order(ranges.size());
    std::iota(order.begin(), order.end(), 0);
    // Only the indexes are sorted. The ranges keep their own order, which the ids depend on.
    std::ranges::stable_sort(order, std::greater<>(),
                             [&](qsizetype index) { return ranges[index].location; });
    // All replacements become one change of the span that holds them: the
    // editor accepts or refuses them together, and undo takes them back at once.
    std::int64_t spanStart = text.size();
    std::int64_t spanEnd = 0;
    for (const Range range : ranges) {
        spanStart = std::min(spanStart, range.location);
        spanEnd = std::max(spanEnd, range.end());
    }
    const Range span = Range::fromBounds(spanStart, spanEnd);
    QString spanText = text.mid(span.location, span.length);
    // Locations are made relative to the span. In "one two three" with "two" and "three" selected,
    // the span starts at 4 and holds "two three". Replacing at 8 - 4 = 4 first gives "two 3", then
    // replacing at 0 gives "2 3".
    for (const qsizetype index : order) {
        const Range range = ranges[index];
        spanText.replace(range.location - span.location, range.length,
                         contents.value(selectionID(index)));
    }
    if (!view->replaceCharacters(span, spanText)) {
        // The id named is that of the selection furthest into the text, although the refusal
        // covers the whole change.
        return toolFailure(QStringLiteral("The editor rejected replacement for ") +
                           selectionID(order.front()) + QStringLiteral("."));
    }

    // The new texts are selected, each where its selection was.
    std::vector<Range> replaced(ranges.size());
    std::int64_t shift = 0;
    // Walks the order backwards, from the start of the text, adding up how far earlier
    // replacements moved what follows. In the example, "2" is selected at 4 and shifts the rest by
    // 1 - 3 = -2, so "3" is selected at 8 - 2 = 6. Carets at one location come out right too,
    // since the later index was inserted in front.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const qsizetype length = contents.value(selectionID(*it)).size();
        replaced[*it] = Range(ranges[*it].location + shift, length);
        shift += length - ranges[*it].length;
    }
    // Must come before finishAssistantEdit(), whose version takes in the selected ranges.
    view->applyCursorRanges(replaced);
    return finishAssistantEdit();
}

} // namespace quillmar
