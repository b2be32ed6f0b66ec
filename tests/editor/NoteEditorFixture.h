/*
 * Gives the editor tests a shown, focused note editor whose settings and stored state live in a
 * temporary folder. SetUp redirects the data folder and the user defaults before it creates the
 * view, and TearDown destroys the view before it puts them back. The host stands in as the view's
 * delegate and runs the attachment update after edits and selection changes, so tests see widgets
 * and hidden lines as they follow from typing. The remaining helpers read the view's text,
 * attributes and headings or move its selection.
 */
#pragma once

#include "editor/NoteTextView.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/TextStorage.h"
#include "platform/text/TextViewDelegate.h"
#include "platform/text/UndoManager.h"
#include "storage/ApplicationStateStore.h"
#include "storage/ItemNames.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace quillmar::test {

// Runs the editor's update pass after text and selection changes, as the
// note pane that hosts the editor does.
class EditorHost : public TextViewDelegate {
public:
    void textDidChange(TextView* view) override { update(view); }
    void textViewDidChangeSelection(TextView* view) override {
        // While the storage still reports edited characters, the selection change belongs to an
        // edit in progress, and the update is left to textDidChange.
        if (!(view->textStorage()->editedMask() & TextStorage::EditedCharacters))
            update(view);
    }

private:
    static void update(TextView* view) {
        // The cast is unchecked, so the host may be the delegate of a NoteTextView only.
        auto* editor = static_cast<NoteTextView*>(view);
        // Keeps the update from running again inside the editor's own content update or painting.
        if (!editor->isUpdatingContent() && !editor->isPaintingAttachments())
            editor->updateAttachmentLayout();
    }
};

// Every attribute run of a storage, with its range.
inline std::vector<std::pair<Range, Attributes>> attributeRuns(TextStorage& storage) {
    std::vector<std::pair<Range, Attributes>> runs;
    (void)storage.enumerateAttributes(Range(0, storage.length()), {},
                                      [&](const Attributes& attributes, Range range, bool&) {
                                          // Copies each run, so the list can be kept and compared
                                          // after the storage has changed.
                                          runs.emplace_back(range, attributes);
                                      });
    return runs;
}

// A shown note editor in a window of its own, with its owner's update pass,
// user defaults and application state in a temporary folder.
class NoteEditorFixture : public testing::Test {
protected:
    void SetUp() override {
        previousDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toUtf8());
        // State cached by an earlier test would otherwise be used instead of what the new folder
        // holds.
        ApplicationStateStore::discardCachedState();
        UserDefaults::setStandard(
            std::make_shared<UserDefaults>(folder.filePath(QStringLiteral("defaults.json"))));
        view = makeEditor();
    }
    void TearDown() override {
        // The view goes first, while the defaults and the data folder it worked with are still in
        // place.
        view.reset();
        UserDefaults::setStandard(nullptr);
        qputenv("XDG_DATA_HOME", previousDataHome);
        ApplicationStateStore::discardCachedState();
    }

    std::unique_ptr<NoteTextView> makeEditor() {
        auto editor = std::make_unique<NoteTextView>();
        editor->configureEditor();
        editor->setDelegate(&host);
        editor->resize(700, 500);
        editor->show();
        QApplication::setActiveWindow(editor.get());
        editor->setFocus();
        // Undo groups no longer follow passes of the event loop, in which a test may make several
        // edits.
        editor->undoManager()->setGroupsByEvent(false);
        return editor;
    }
    QUrl noteURL(const QString& name = QStringLiteral("note.md")) const {
        return QUrl::fromLocalFile(folder.filePath(name));
    }
    QHash<QString, bool> storedFolds(const QString& name = QStringLiteral("note.md")) const {
        // Folds are stored under the note's standardized path, so the lookup has to build its key
        // the same way.
        return ApplicationStateStore::foldedHeaders(standardizedPath(noteURL(name)));
    }
    QString text() const { return view->string(); }
    TextStorage& storage() const { return *view->textStorage(); }
    QVariant attribute(const QString& name, std::int64_t index) const {
        // An absent attribute becomes an invalid QVariant, which isHidden then reads as false.
        return storage().attribute(name, index).value_or(QVariant());
    }
    bool isHidden(std::int64_t index) const {
        return attribute(AttributeName::HiddenLine, index).toBool();
    }
    // The block of the heading whose line ends with title, as the outline
    // has it now.
    MDHeaderBlock block(const QString& title) const {
        // The first match wins, and only the line's end is compared: "Full" also finds a heading
        // "Not Full" if that comes earlier.
        for (const MDHeaderBlock& candidate : view->headerBlocks({Range(0, text().size())})) {
            if (text()
                    .mid(candidate.lineRange.location, candidate.lineRange.length)
                    .endsWith(title))
                return candidate;
        }
        // Records a failure without stopping the test, so callers go on with an empty block.
        ADD_FAILURE() << "no heading " << title.toStdString();
        return {};
    }
    MessageAttachmentPointer headerAttachment(const QString& title) const {
        const MDHeaderBlock found = block(title);
        // Makes a new attachment from the heading's current block instead of taking one the view
        // holds, so it goes out of date with the next edit above it.
        return std::make_shared<MessageAttachment>(found.lineRange, MessageAttachmentType::header,
                                                   MDToken(), found);
    }
    // Lets the chunked work run until nothing is scheduled.
    bool finishChunks() {
        return waitUntil([&] { return !view->hasScheduledChunk(); });
    }
    void select(std::int64_t location, std::int64_t length = 0) {
        view->setSelectedRange(Range(location, length));
    }

    TemporaryFolder folder;
    QByteArray previousDataHome;
    // Declared before the view, so it is still alive whenever the view is destroyed.
    EditorHost host;
    std::unique_ptr<NoteTextView> view;
};

} // namespace quillmar::test
