#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <chrono>

namespace quillmar {

class PortalSettingsProxy;

// One setting of the freedesktop settings portal
// ("org.freedesktop.portal.Settings" on the session bus), read without
// blocking and followed through the portal's SettingChanged signal.
//
// Nothing is reported without a session bus or a portal that knows the
// setting; the owner keeps its default then.
class PortalSetting : public QObject {
    Q_OBJECT
public:
    // How long a read may wait for the portal; the wait never blocks.
    static constexpr std::chrono::milliseconds defaultTimeout{1500};

    PortalSetting(QString nameSpace, QString key, std::chrono::milliseconds timeout,
                  QObject* parent = nullptr);
    ~PortalSetting() override;

signals:
    // The portal's value, unwrapped from its D-Bus variants: the answers to
    // the reads at start and every change the portal announces.
    void valueChanged(const QVariant& value);

private:
    void subscribe();
    void read(const char* method);

    QString nameSpace_;
    QString key_;
    std::chrono::milliseconds timeout_;
    PortalSettingsProxy* portal_ = nullptr;
};

} // namespace quillmar
