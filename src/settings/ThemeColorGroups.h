#pragma once

#include "theme/ThemeColorKey.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace quillmar {

// The colour editor shows the themable colours in three groups, identified
// by "Interface", "Text" and "Code" in this order.
QStringList themeColorGroups();
// The translated group titles, in the same order.
QStringList themeColorGroupTitles();
// The keys of the group at index, in declaration order; the first group for
// an index outside the groups.
QList<ThemeColorKey> themeColorKeys(qsizetype groupIndex);

// "#RRGGBB" in upper case, with "AA" appended when the colour is not opaque.
// Components are taken in sRGB, rounded half away from zero; a colour that
// cannot be converted gives "#000000".
QString hexString(const QColor& color);

} // namespace quillmar
