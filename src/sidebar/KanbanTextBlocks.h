#pragma once

#include "sidebar/NoteContentSearchTypes.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace quillmar::NoteContentSearch {

// The searchable texts of a kanban board package: per column in board order
// its name, then its card bodies in card order. Secret when the package's
// "main.json" is sealed; secret or unreadable column and card files are
// skipped. Symbolic links inside the package are not followed.
SearchableContent kanbanTextBlocks(const QUrl& package);

// File names ordered by the position of their id in order (ids missing from
// it after all listed ones; the first position of a repeated id counts), ties
// by name in the file browser's order.
QStringList sortedByOrder(QStringList fileNames, const QStringList& order,
                          const std::function<QString(const QString&)>& id);

} // namespace quillmar::NoteContentSearch
