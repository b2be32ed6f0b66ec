#pragma once

#include "markdown/MDTableCell.h"
#include "markdown/MessageAttachment.h"
#include "theme/ViewController.h"

#include <QList>
#include <QPointer>
#include <cstdint>
#include <optional>

namespace quillmar {

class QMTextView;

// What a host text view needs of the editable table shown over a pipe table:
// the host makes one per table attachment with make(), loads its view, and
// on every placement pass sets textView and attachment and calls
// updateColumns() with the token's rows; it calls updateHoverControls() after
// every placement and, before dropping the widget, endCellEditing() and
// removeHoverControls(). The widget writes its edits back through the host's
// InlineWidgetHost, never into the text itself.
class TableWidgetController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    // The table widget of this build, or none while the build has no table
    // widget (the host then shows the table's text).
    static TableWidgetController* make(QObject* parent = nullptr);

    // The host (weak) and the table's attachment.
    QPointer<QMTextView> textView;
    MessageAttachmentPointer attachment;

    // Shows the rows of the table token (row 0 the header, row 1 the delimiter).
    virtual void updateColumns(const QList<MDTableRow>& rows) = 0;
    // Ends a running cell edit without writing it back.
    virtual void endCellEditing() = 0;
    // Writes a running cell edit back now, as its commit would, and goes on
    // editing that cell on the widget that stands at the table afterwards (a
    // hidden one just ends the edit). An edit already finishing finishes now;
    // a cancelled one, an unchanged cell and a cell whose source changed
    // meanwhile are left as they are.
    virtual void writeBackCellEdit() = 0;
    // Where the caret of a running cell edit stands in the host's text while
    // the edit has its window's keys; none otherwise.
    virtual std::optional<std::int64_t> cellEditCaretLocation() const = 0;
    virtual void updateHoverControls() = 0;
    virtual void removeHoverControls() = 0;
    // Clears the selected rows and columns (a click elsewhere in the host).
    virtual void deselectAll() = 0;
};

} // namespace quillmar
