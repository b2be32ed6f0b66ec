#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace quillmar {

// The find bar's template images (":/icons/find/<name>.svg"): only their
// shape counts; they are drawn in a tint colour.
namespace find_icons {

// The image of that name, square, size points wide, in the tint; a null
// icon when there is no such image.
QIcon tinted(const QString& name, double size, const QColor& tint);

// The options menu button's image: the magnifier at 12 points, a gap of one
// point and the chevron at 7 points, centred on the magnifier's height.
QIcon menuButtonImage(const QColor& tint);

} // namespace find_icons
} // namespace quillmar
