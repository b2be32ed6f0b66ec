#include "app/ToolbarIcons.h"

#include "theme/ItemTypeIcons.h"
#include "theme/ThemeService.h"

#include <QCoreApplication>
#include <QFile>
#include <QPalette>

namespace quillmar {

namespace {

// The toolbar draws its symbols at 16 points; the pixmaps carry twice that
// so they stay sharp on high-density screens.
constexpr QSize symbolSize{16, 16};
constexpr qreal pixelRatio = 2.0;

// The toolbar's own symbols, else the symbols the item lists share.
QIcon resourceIcon(const QString& name) {
    const QString own = QStringLiteral(":/icons/toolbar/%1.svg").arg(name);
    return QIcon(QFile::exists(own) ? own : QStringLiteral(":/icons/%1.svg").arg(name));
}

} // namespace

QIcon toolbarIcon(const QString& name, const QColor& tint) {
    QIcon icon;
    icon.addPixmap(itemtype::tintedPixmap(resourceIcon(name), symbolSize, tint, pixelRatio));
    return icon;
}

QIcon toolbarIcon(const QString& name, const QPalette& palette) {
    const QIcon shape = resourceIcon(name);
    QIcon icon;
    icon.addPixmap(
        itemtype::tintedPixmap(shape, symbolSize, palette.color(QPalette::ButtonText), pixelRatio),
        QIcon::Normal);
    icon.addPixmap(itemtype::tintedPixmap(shape, symbolSize,
                                          palette.color(QPalette::Disabled, QPalette::ButtonText),
                                          pixelRatio),
                   QIcon::Disabled);
    return icon;
}

QColor systemGreen() {
    return isDarkThemeActive() ? QColor(48, 209, 88) : QColor(52, 199, 89);
}

QString toolbarText(const char* source) {
    return QCoreApplication::translate("Toolbar", source);
}

} // namespace quillmar
