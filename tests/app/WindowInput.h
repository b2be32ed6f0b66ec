#pragma once

#include "platform/core/Range.h"

#include <QModelIndex>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstdint>

class QPushButton;
class QWidget;

namespace quillmar {
class ChatViewController;
class MDTableViewController;
class NoteTextView;
class SpaceOutline;
} // namespace quillmar

namespace quillmar::test {

// Where the text of a range lies in the editor's viewport.
QRectF textRect(NoteTextView* text, Range range);

// A click on the text at a location, through the window, as a person makes
// it; it gives the editor the focus and puts its caret there.
void clickText(NoteTextView* text, std::int64_t location);

// The first table widget the editor shows; none while it shows none.
MDTableViewController* shownTable(NoteTextView* text);

// The outline's shown row of the file or folder at path; invalid while it
// has none (not listed yet, or inside a closed folder).
QModelIndex shownOutlineRow(const SpaceOutline& outline, const QString& path);

// A shown button of the window with that text; none while there is none.
QPushButton* shownButton(const QWidget& window, const QString& text);

// Attaches the files of one folder to the chat as a person does: the context
// button, its menu's item, and the files chosen in the file picker.
void attachThroughPicker(ChatViewController& chat, const QStringList& paths);

} // namespace quillmar::test
