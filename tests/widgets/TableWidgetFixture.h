/*
 * Puts a live table widget over the markdown text of a view, so that tests can follow an edit from
 * the keystroke to the rewritten text. The table controller hands its changes to the host, which
 * parses its text again, turns the request into a text replacement and builds a new widget from
 * the result. The text is thus the lasting state, and a widget pointer goes stale with each
 * committed change. The fixture's waiting and typing helpers therefore look the current widget up
 * anew.
 */
#pragma once

#include "WidgetFixture.h"
#include "markdown/MarkdownTableEdit.h"
#include "widgets/InlineWidgetHost.h"
#include "widgets/MDTableModel.h"
#include "widgets/MDTableViewController.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

namespace quillmar::test {

// A text view that hosts the table of its text the way the note editor
// does: every request rewrites the markdown through the table edits, and a
// new widget replaces the old one at the table's place.
class TableHost : public QMTextView, public InlineWidgetHost {
public:
    using QMTextView::QMTextView;

    QRect tableFrame{20, 60, 400, 120};
    QPointer<MDTableViewController> table;
    int rebuilds = 0;

    // Shows the first table of the text in a new widget.
    MDTableViewController* showTable() {
        // The old widget is hidden and left to deleteLater, because the request being served may
        // have come from one of its own methods, which still has to return.
        if (table) {
            table->endCellEditing();
            table->removeHoverControls();
            table->view()->hide();
            table->deleteLater();
        }
        const std::optional<MDToken> token = tableToken();
        if (!token)
            return nullptr;
        auto* widget = new MDTableViewController(this);
        widget->view()->setParent(viewport());
        widget->textView = this;
        widget->attachment = std::make_shared<MessageAttachment>(
            token->range(), MessageAttachmentType::table, *token);
        widget->updateColumns(token->table());
        widget->view()->setGeometry(tableFrame);
        widget->view()->show();
        // The hover controls are placed by the view's geometry, so this follows setGeometry and
        // show.
        widget->updateHoverControls();
        table = widget;
        ++rebuilds;
        return widget;
    }

    // Parses the text again at each call and returns a copy of its first table token, or nothing.
    // No token is kept between calls, because an edit can shift the ranges.
    std::optional<MDToken> tableToken() const {
        MDMarkdownParser parser;
        parser.setContent(string());
        while (const auto block = parser.parseNextBlock(0, true)) {
            for (const MDToken& token : block->tokens) {
                if (token.kind() == MDTokenKind::table)
                    return token;
            }
        }
        return std::nullopt;
    }

    // A request that yields no edit still builds a new widget from the unchanged text, so the
    // caller gets a current one either way.
    MDTableViewController* apply(const std::optional<MarkdownTableEdit>& edit) {
        if (edit)
            replaceCharacters(edit->range, edit->replacement);
        return showTable();
    }

    // Rows count the lines of the table: 0 is the header, 1 the delimiter line and 2 the first
    // body row. A cell missing from a short row reads as empty. If the cell no longer holds the
    // original text, the edit is dropped and the widget is rebuilt from what the text says now.
    // The text must still contain a table.
    MDTableViewController* updateTableCell(std::int64_t, int row, int column,
                                           const QString& original, const QString& text) override {
        const MDToken token = *tableToken();
        const QString current = row < token.table().size() && column < token.table()[row].size()
                                    ? token.table()[row][column].content
                                    : QString();
        if (current != original)
            return showTable();
        return apply(MarkdownTableEdit::updateCell(row, column, text, token, string()));
    }
    MDTableViewController* insertTableRow(std::int64_t, int index) override {
        return apply(MarkdownTableEdit::insertRow(index, *tableToken(), string()));
    }
    MDTableViewController* deleteTableRow(std::int64_t, int index) override {
        return apply(MarkdownTableEdit::deleteRow(index, *tableToken(), string()));
    }
    MDTableViewController* insertTableColumn(std::int64_t, int index) override {
        return apply(MarkdownTableEdit::insertColumn(index, *tableToken(), string()));
    }
    MDTableViewController* deleteTableColumn(std::int64_t, int index) override {
        return apply(MarkdownTableEdit::deleteColumn(index, *tableToken(), string()));
    }
    // The caret goes to where the removed range began. With "Intro" and two line breaks before the
    // table, that is 5 + 2 = 7.
    MDTableViewController* deleteTable(std::int64_t,
                                       std::optional<std::int64_t>& caretLocation) override {
        const Range range = MarkdownTableEdit::deleteTable(*tableToken(), string());
        caretLocation = range.location;
        replaceCharacters(range, QString());
        return nullptr;
    }

    // The table widget asks nothing of media.
    void setLiveMediaHeight(std::optional<double>, MediaWidgetController&) override {}
    void relayoutResizedMedia(const QString&) override {}
    bool setMediaWidth(double, const MessageAttachmentPointer&) override { return false; }
    bool setMediaAlignment(MDMediaAlignment, const MessageAttachmentPointer&) override {
        return false;
    }
    bool replaceMediaPath(const QString&, const MessageAttachmentPointer&) override {
        return false;
    }
    MessageAttachmentPointer mediaAttachment(const MessageAttachmentPointer&) override {
        return {};
    }
    bool replaceAttachmentText(const MessageAttachmentPointer&, const QString&) override {
        return false;
    }
};

// Sends a wheel event the way the window system does, to the widget
// under the point, so that it travels up the parents until taken.
inline void sendWheel(QWidget* window, QPoint position, QPoint angleDelta) {
    QWidget* target = window->childAt(position);
    if (!target)
        target = window;
    const QPoint local = target->mapFrom(window, position);
    QWheelEvent event(local, window->mapToGlobal(position), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent would clear the spontaneous flag, so the event is marked here and handed to notify
    // directly.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);
}

// Asks a view for its context menu at a point of it, as a right-click does.
inline void requestContextMenu(QWidget* widget, QPoint position) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, widget->mapToGlobal(position));
    QApplication::sendEvent(widget, &event);
}

class TableFixture : public WidgetFixture<TableHost> {
protected:
    // The returned pointer is current until the next rebuild; after an edit that changes the text,
    // use table() instead.
    MDTableViewController* show(const QString& markdown) {
        view->setString(markdown);
        MDTableViewController* table = view->showTable();
        QApplication::processEvents();
        return table;
    }
    MDTableViewController* table() const { return view->table.data(); }

    // Waits until the current widget edits that cell.
    bool waitForEditor(int row, int column) {
        return waitUntil(
            [&] { return table() && table()->editedCell() == std::pair(row, column); });
    }
    void typeInEditor(const QString& text) {
        QLineEdit* field = table()->editorField();
        // Selecting everything first makes the typed keys replace the old content instead of
        // adding to it.
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    static void press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(widget, key, modifiers);
    }
    // The centre of a body cell, in the table's viewport.
    static QPoint cellCentre(MDTableViewController* table, int row, int column) {
        // Model rows count body rows only, so row 0 here is row 2 for beginEditing and
        // waitForEditor.
        return table->tableView()->visualRect(table->model()->index(row, column)).center();
    }
};

} // namespace quillmar::test
