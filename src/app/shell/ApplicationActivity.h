#pragma once

#include <QObject>
#include <memory>

namespace quillmar {

// Whether the application is the active one, with a signal on every change.
// The shell reads it instead of QGuiApplication directly so that tests can
// drive activation and resignation themselves.
class ApplicationActivity : public QObject {
    Q_OBJECT
public:
    explicit ApplicationActivity(bool active, QObject* parent = nullptr);

    // Follows QGuiApplication::applicationState(), starting from its current
    // value. Requires a QGuiApplication.
    static std::unique_ptr<ApplicationActivity> followingGuiApplication();

    bool isActive() const { return active_; }
    // Emits activeChanged only when the state really changes.
    void setActive(bool active);

signals:
    void activeChanged(bool active);

private:
    bool active_;
};

} // namespace quillmar
