#include "app/MainToolbar.h"

#include "app/MainMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QSizePolicy>
#include <QWidget>

namespace quillmar {

namespace {

QString text(const char* source) {
    return QCoreApplication::translate("Toolbar", source);
}

} // namespace

MainToolbar::MainToolbar(MainMenu& menu, QWidget* parent)
    : QToolBar(parent) {
    setObjectName(QStringLiteral("com.corvantis.quillmar.toolbar.notes"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    //: Toolbar
    setWindowTitle(text("Toolbar"));

    //: Toolbar
    menu.toggleSidebarLeft->setToolTip(text("Show/Hide Left (Ctrl+0)"));
    append(leftSidebarToggle, menu.toggleSidebarLeft);
    append(sidebarSeparator, addSeparator());
    append(back, menu.navigateBack);
    append(forward, menu.navigateForward);
    addSpace(space, false);
    addSpace(flexibleSpace, true);
    append(secretContent, menu.toggleSecretContent);
    append(noteZoomOut, menu.zoomOut);
    append(noteZoomIn, menu.zoomIn);
    append(rightSidebarToggle, menu.toggleSidebarRight);
}

void MainToolbar::append(const QString& identifier, QAction* action) {
    if (!actions().contains(action)) {
        addAction(action);
    }
    identifiers_.insert(action, identifier);
}

QAction* MainToolbar::addSpace(const QString& identifier, bool flexible) {
    auto* spacer = new QWidget(this);
    if (flexible) {
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    } else {
        spacer->setFixedWidth(12);
    }
    QAction* action = addWidget(spacer);
    identifiers_.insert(action, identifier);
    return action;
}

QStringList MainToolbar::itemIdentifiers() const {
    QStringList identifiers;
    for (QAction* action : actions()) {
        identifiers.append(identifiers_.value(action));
    }
    return identifiers;
}

QAction* MainToolbar::item(const QString& identifier) const {
    for (QAction* action : actions()) {
        if (identifiers_.value(action) == identifier) {
            return action;
        }
    }
    return nullptr;
}

} // namespace quillmar
