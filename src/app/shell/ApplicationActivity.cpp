/*
 * Keeps one active flag, fed by the GUI application or set directly, and signals its changes. Only
 * Qt::ApplicationActive counts as active; inactive, hidden and suspended all read as false.
 */
#include "app/shell/ApplicationActivity.h"

#include <QGuiApplication>

namespace quillmar {

ApplicationActivity::ApplicationActivity(bool active, QObject* parent)
    : QObject(parent)
    , active_(active) {}

std::unique_ptr<ApplicationActivity> ApplicationActivity::followingGuiApplication() {
    auto activity = std::make_unique<ApplicationActivity>(QGuiApplication::applicationState() ==
                                                          Qt::ApplicationActive);
    // The activity is also the connection's context, so destroying it disconnects the lambda
    // before its raw pointer can dangle.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, activity.get(),
                     [target = activity.get()](Qt::ApplicationState state) {
                         target->setActive(state == Qt::ApplicationActive);
                     });
    return activity;
}

void ApplicationActivity::setActive(bool active) {
    if (active == active_)
        return;
    active_ = active;
    emit activeChanged(active);
}

} // namespace quillmar
