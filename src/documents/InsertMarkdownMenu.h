#pragma once

#include "markdown/MarkdownInsertEdit.h"

#include <QString>
#include <functional>
#include <span>

class QMenu;

namespace quillmar {

// The insert-menu entries, in the order every insert menu shows them.
std::span<const MarkdownInsertItem> insertMarkdownItems();

// The title of an insert-menu entry with its keyboard letter marked, such as
// "Add &Link"; the letters differ within every insert menu.
QString insertMarkdownMenuTitle(MarkdownInsertItem item);

// Fills menu with one entry per markdown construct, in the order of
// MarkdownInsertItem, each calling choose with its item: the editor's "Add"
// submenu and the window's Add menu.
void addInsertMarkdownItems(QMenu& menu, const std::function<void(MarkdownInsertItem)>& choose);

} // namespace quillmar
