#pragma once

// What the note pane does around its editor, for the benchmarks that time
// the editor as the pane runs it.

#include "editor/NoteTextView.h"
#include "platform/text/TextViewDelegate.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThreadPool>
#include <benchmark/benchmark.h>

namespace quillmar::bench {

// The note pane's part: the update pass after every text and selection change.
class NotePaneUpdates : public TextViewDelegate {
public:
    void textDidChange(TextView* view) override { update(view); }
    void textViewDidChangeSelection(TextView* view) override { update(view); }

private:
    static void update(TextView* view) {
        auto* editor = static_cast<NoteTextView*>(view);
        if (!editor->isUpdatingContent() && !editor->isPaintingAttachments())
            editor->updateAttachmentLayout();
    }
};

// Renders the viewport into an image, as a paint event would.
inline void paintOnce(QAbstractScrollArea& view) {
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&image);
    benchmark::DoNotOptimize(image.bits());
}

// Runs the event loop until the editor's background outline and chunked
// work are done (the state in which a user types), two minutes at most. The
// loop runs at least once: a scroll or paint queues the overlay pass that
// schedules the chunks.
inline void settle(NoteTextView& view) {
    QElapsedTimer timer;
    timer.start();
    do {
        QThreadPool::globalInstance()->waitForDone(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    } while ((view.editorOutline().isBuilding() || view.hasScheduledChunk()) &&
             timer.elapsed() < 120'000);
}

} // namespace quillmar::bench
