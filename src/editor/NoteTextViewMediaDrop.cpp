// Media files dropped on the editor from outside: the first media file of the
// drop is copied into the note's "media" folder and linked on a line of its
// own at the drop point. Every other drag is the text view's own.

#include "editor/NoteTextView.h"
#include "markdown/MDMediaKind.h"
#include "platform/text/LayoutManager.h"
#include "theme/Alert.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>

namespace quillmar {

// No value means the drag is not for this code: the view is read-only, there is no note URL to
// find a folder from, or no local file has a known media extension. Only the extension is looked
// at, not the file's contents.
std::optional<QUrl> NoteTextView::droppedMediaURL(const QMimeData* data) const {
    if (!data || !isEditable() || mediaAttachmentNoteURL.isEmpty() || !data->hasUrls())
        return std::nullopt;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() &&
            mdMediaKind(QFileInfo(url.toLocalFile()).suffix()) != MDMediaKind::unknown)
            return url;
    }
    return std::nullopt;
}

void NoteTextView::dragEnterEvent(QDragEnterEvent* event) {
    if (rendersMarkdown_ && droppedMediaURL(event->mimeData())) {
        // The action is set to copy, not taken from the drag source: a source that proposed a move
        // might delete its original once the drop is accepted.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QMTextView::dragEnterEvent(event);
}

void NoteTextView::dragMoveEvent(QDragMoveEvent* event) {
    if (rendersMarkdown_ && droppedMediaURL(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QMTextView::dragMoveEvent(event);
}

void NoteTextView::dropEvent(QDropEvent* event) {
    if (rendersMarkdown_) {
        if (const std::optional<QUrl> url = droppedMediaURL(event->mimeData())) {
            if (insertDroppedMedia(*url, event->position())) {
                event->setDropAction(Qt::CopyAction);
                event->accept();
            } else {
                // A media drop that failed is refused and not handed to the base view, which could
                // otherwise insert something of its own for it.
                event->ignore();
            }
            return;
        }
    }
    QMTextView::dropEvent(event);
}

// Without a layout there is no position to look up, and the end of the text is used.
std::int64_t NoteTextView::characterIndexForDropPoint(const QPointF& viewportPoint) {
    const std::int64_t length = string().size();
    LayoutManager* manager = layoutManager();
    if (!manager || !textContainer())
        return length;
    // From viewport to document by adding the scroll offset, then to the text container by taking
    // off its origin: y 30 in a view scrolled by 200 with an origin at 10 becomes 220.
    const QPointF point = viewportPoint + documentVisibleRect().topLeft() - textContainerOrigin();
    const std::int64_t glyph = manager->glyphIndexForPoint(point, textContainer());
    return std::min(manager->characterIndexForGlyphAtIndex(glyph), length);
}

// Adds only the line breaks that are not there yet. At index 1 of "ab" the link gets one on both
// sides; on an empty line, or in an empty text, it gets none.
QString NoteTextView::mediaMarkdown(const QString& path, std::int64_t index) const {
    const QString& text = string();
    const qsizetype at = std::clamp<qsizetype>(index, 0, text.size());
    QString markdown = QStringLiteral("![](") + path + QStringLiteral(")");
    if (at >= 1 && text.at(at - 1) != QLatin1Char('\n'))
        markdown.prepend(QLatin1Char('\n'));
    if (at < text.size() && text.at(at) != QLatin1Char('\n'))
        markdown.append(QLatin1Char('\n'));
    return markdown;
}

// The file is copied first because the link needs the path of the copy. False means the text is
// unchanged.
bool NoteTextView::insertDroppedMedia(const QUrl& file, const QPointF& viewportPoint) {
    const std::expected<QString, MediaAttachmentError> path = copyMediaIntoNoteFolder(file);
    if (!path) {
        //: Alert title
        showAlert(QCoreApplication::translate("NoteTextView", "Error"), path.error().description);
        return false;
    }
    const std::int64_t index = characterIndexForDropPoint(viewportPoint);
    const QString markdown = mediaMarkdown(*path, index);
    // Read before the replacement, which can move the carets itself.
    const std::vector<Range> before = selectedRanges();
    if (!replaceCharacters(Range(index, 0), markdown)) {
        // Nothing links the copy: it does not stay behind in the media folder.
        const QUrl folder = mediaAttachmentNoteURL.adjusted(QUrl::RemoveFilename);
        QFile::remove(folder.resolved(QUrl(*path)).toLocalFile());
        return false;
    }
    if (!isBusy())
        updateAttachmentLayout();
    const std::int64_t inserted = markdown.size();
    std::vector<Range> after;
    // Where a selection starts decides what becomes of it. With 20 characters inserted at 10, one
    // starting at 15 moves to 35, one starting at 4 stays, and one starting at 10 becomes a bare
    // caret at 30, behind the link.
    for (const Range selection : before) {
        if (selection.location > index)
            after.push_back(selection.shifted(inserted));
        else if (selection.location < index)
            after.push_back(selection);
        else
            after.push_back(Range(index + inserted, 0));
    }
    setSelectedRanges(after);
    return true;
}

} // namespace quillmar
