/*
 * Finds what the running window shows and works it with Qt's test events. The lookups for tables,
 * outline rows and buttons look just once and return null or an invalid index when nothing fits,
 * so a caller that has to wait polls them. attachThroughPicker does its own waiting, and a failed
 * assertion in it ends that function but not its caller.
 */
#include "WindowInput.h"

#include "chat/ChatViewController.h"
#include "editor/NoteTextView.h"
#include "platform/text/LayoutManager.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/ItemNames.h"
#include "support/TestSupport.h"
#include "widgets/MDTableViewController.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>

namespace quillmar::test {

QRectF textRect(NoteTextView* text, Range range) {
    LayoutManager* layout = text->layoutManager();
    const Range glyphs = layout->glyphRangeForCharacterRange(range);
    // From container to viewport coordinates: add the container's origin, subtract the scrolled
    // distance. A top edge at 500 with an origin of 10, scrolled by 300, lands at 210.
    return layout->boundingRectForGlyphRange(glyphs, text->textContainer())
        .translated(text->textContainerOrigin() - text->documentVisibleRect().topLeft());
}

void clickText(NoteTextView* text, std::int64_t location) {
    const QRectF caret = textRect(text, Range(location, 0));
    // Sent to the native window, the click is routed by Qt to the widget under that point.
    QTest::mouseClick(text->window()->windowHandle(), Qt::LeftButton, {},
                      text->viewport()->mapTo(text->window(), caret.center().toPoint()));
}

MDTableViewController* shownTable(NoteTextView* text) {
    for (TableWidgetController* table : text->tableViews) {
        if (auto* shown = qobject_cast<MDTableViewController*>(table);
            shown && shown->view()->isVisible())
            return shown;
    }
    return nullptr;
}

QModelIndex shownOutlineRow(const SpaceOutline& outline, const QString& path) {
    const QString wanted = standardizedPath(QUrl::fromLocalFile(path));
    for (const QModelIndex& index : outline.outlineModel()->allIndexes()) {
        const auto identifier = outline.selectionIdentifier(index);
        // Rows whose identifier has a matchKey are skipped even when the path fits. A row in a
        // closed folder has an invalid rectangle.
        if (identifier && identifier->path == wanted && !identifier->matchKey &&
            outline.visualRect(index).isValid()) {
            return index;
        }
    }
    return {};
}

QPushButton* shownButton(const QWidget& window, const QString& text) {
    QPushButton* shown = nullptr;
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text() == text && button->isVisible()) {
            // With several matches the last one found wins.
            shown = button;
        }
    }
    return shown;
}

void attachThroughPicker(ChatViewController& chat, const QStringList& paths) {
    QTest::mouseClick(chat.contextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return chat.contextMenu() && chat.contextMenu()->isVisible(); }));
    chat.contextMenu()->actions().front()->trigger();
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        panel = chat.view()->window()->findChild<QFileDialog*>(QStringLiteral("attachmentPanel"));
        return panel && panel->isVisible();
    }));
    // Only the first path's folder is used, so paths must not be empty.
    panel->setDirectory(QFileInfo(paths.front()).path());
    QStringList names;
    for (const QString& path : paths)
        names.append('"' + QFileInfo(path).fileName() + '"');
    // Quoted names keep spaces intact: "a.md" "b c.md" is two files.
    panel->selectFile(names.join(' '));
    // As the "Open" button does.
    static_cast<QDialog*>(panel)->accept();
}

} // namespace quillmar::test
