#pragma once

#include "storage/Settings.h"

#include <QFont>
#include <QStringList>

class QWidget;

namespace quillmar {

// The interface fonts: every control asks for its font with a design size
// meant for the base size 13, and gets it in the user's interface font at the
// user's interface base size. Families the machine does not have fall back
// to the system font. Read the settings on the calling thread.

// The desktop font manager's weight scale (0 to 15) of a QFont weight:
// thin 2, extra light 3, light 4, normal 5, medium 6, demibold 8, bold 9,
// extra bold 12, black 14; any other weight 5.
int fontManagerWeight(int weight);

// A font for a design size (points at base size 13) and weight. The system
// fonts come only in normal, demibold and bold: lighter weights snap to
// normal, extra bold and black to bold.
QFont interfaceFont(const Settings::InterfaceFontOption& option, double size, QFont::Weight weight);
// The same kind of font (weight, italic) in the interface family, at the
// font's point size times scale (the base size does not apply).
QFont interfaceFont(const QFont& matching, double scale);
// Bold and italic variants in the interface family at the same size. A
// monospaced font stays monospaced: bold gives the bold system monospaced
// font, italic gives the font unchanged.
QFont boldInterfaceFont(const QFont& font);
QFont italicInterfaceFont(const QFont& font);

// Moves every label, button, field and text view of the tree to the interface
// family at its size times scale; a InterfaceFontTextView re-fonts itself.
// Sizes are taken before any font changes, so inherited fonts never scale twice.
void applyInterfaceFont(QWidget* root, double scale);

// The featured families installed on this machine, in featured order, as the
// font database names them.
QStringList featuredFontFamilies();
// Every other installed family, sorted case-insensitively.
QStringList otherFontFamilies();

// The menu title of an option: the family's name, or the translated names
// of the system fonts.
QString interfaceFontOptionTitle(const Settings::InterfaceFontOption& option);

} // namespace quillmar
