#pragma once

#include <QCollatorSortKey>
#include <QString>
#include <QStringView>

namespace quillmar {

// Names in the file browser's order: the user's language, letter case
// ignored, runs of digits compared by value ("Note 2" before "Note 10").
// Safe on any thread.
int localizedStandardCompare(QStringView first, QStringView second);

// A key that orders as localizedStandardCompare() does, for sorting many
// names without comparing them again and again.
QCollatorSortKey localizedStandardSortKey(const QString& name);

} // namespace quillmar
