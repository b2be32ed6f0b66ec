/*
 * Makes the sidebar icon of a settings tab. A table gives each tab a theme icon name, a fallback
 * from the widget style and a colour; the icon found is drawn to a pixmap and recoloured. The
 * fallback needs a running QApplication.
 */
#include "settings/Preferenceable.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace quillmar {

namespace {

struct TabIcon {
    const char* themeName;           // freedesktop icon name
    QStyle::StandardPixmap fallback; // when the icon theme lacks it
    QColor tint;
};

// Without a default label, compilers can warn when a new tab has no case here; the return after
// the switch serves values outside the enum.
TabIcon tabIcon(Preferencer::Tab tab) {
    switch (tab) {
    case Preferencer::Tab::general:
        return {"preferences-system", QStyle::SP_FileDialogDetailedView, QColor(142, 142, 147)};
    case Preferencer::Tab::theme:
        return {"preferences-desktop-color", QStyle::SP_DesktopIcon, QColor(175, 82, 222)};
    case Preferencer::Tab::markdown:
        return {"text-x-generic", QStyle::SP_FileIcon, QColor(0, 122, 255)};
    case Preferencer::Tab::vendor:
        return {"network-server", QStyle::SP_DriveNetIcon, QColor(52, 199, 89)};
    case Preferencer::Tab::source:
        return {"folder", QStyle::SP_DirIcon, QColor(255, 149, 0)};
    case Preferencer::Tab::privacy:
        return {"security-high", QStyle::SP_MessageBoxInformation, QColor(0, 122, 255)};
    }
    return {"", QStyle::SP_FileIcon, QColor()};
}

} // namespace

QIcon settingsPageIcon(Preferencer::Tab tab) {
    const TabIcon icon = tabIcon(tab);
    QIcon base = QIcon::fromTheme(QString::fromLatin1(icon.themeName));
    if (base.isNull()) {
        base = QApplication::style()->standardIcon(icon.fallback);
    }
    // Tinted like a template image: the icon's shape in the tab's colour.
    QPixmap pixmap = base.pixmap(QSize(19, 19));
    QPainter painter(&pixmap);
    // SourceIn keeps the alpha already in the pixmap and takes the colour from the fill, so a
    // half-transparent edge pixel becomes a half-transparent tint.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), icon.tint);
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace quillmar
