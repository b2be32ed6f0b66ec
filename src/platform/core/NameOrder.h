#pragma once

#include <QByteArray>
#include <QStringView>

namespace quillmar {

// Item names in the order of the desktop's file browser: the user's
// language, letter case ignored, runs of digits compared by value ("Note 2"
// before "Note 10"). The rules hold in every locale; the C locale, which
// knows no language, sorts as English does. Negative, zero or positive.
// Safe on any thread.
int localizedStandardCompare(QStringView first, QStringView second);

// A key whose byte order is the order of localizedStandardCompare(), for
// sorting many names without comparing them again and again. Keys made
// under different locales do not compare.
QByteArray localizedStandardSortKey(QStringView name);

} // namespace quillmar
