/*
 * The constructor does all the work: it styles the field, then copies the palette back and changes
 * only its Base role to transparent, so the colours set before it survive and the view behind
 * shows through.
 */
#include "sidebar/views/FindField.h"

#include "storage/Settings.h"
#include "theme/DynamicThemeColor.h"
#include "theme/InterfaceFonts.h"

#include <QApplication>

namespace quillmar {

FindField::FindField(const QString& placeholder, QWidget* parent)
    : NoFocusRingTextField(parent) {
    setPlaceholderText(placeholder);
    setAccessibleName(placeholder);
    setFont(interfaceFont(Settings::interfaceFontOption(), QApplication::font().pointSizeF(),
                          QFont::Normal));
    setThemeColor(this, DynamicThemeColor::themeText);
    setFrame(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
}

} // namespace quillmar
