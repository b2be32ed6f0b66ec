#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QPalette;

namespace quillmar {

// The toolbar's symbol images (":/icons/toolbar/<name>.svg", else the shared
// ":/icons/<name>.svg"). They are
// monochrome shapes: the icon draws them in one colour, the palette's button
// text colour by default, greyed when the item is disabled.
QIcon toolbarIcon(const QString& name, const QPalette& palette);
QIcon toolbarIcon(const QString& name, const QColor& tint);

// The desktop's standard green (the install-update button, the Hub's
// new-message dot), lighter on a dark theme.
QColor systemGreen();

// A text of the toolbars, translated in their shared context.
QString toolbarText(const char* source);

} // namespace quillmar
