#pragma once

#include "theme/PortalSetting.h"
#include "theme/SystemColors.h"

#include <QObject>
#include <chrono>

namespace quillmar {

// The desktop's light or dark preference, and its changes.
//
// It comes from the freedesktop settings portal ("org.freedesktop.appearance"
// "color-scheme": 1 prefers dark; 0, no preference, and 2 mean light). The
// environment variable QUILLMAR_COLOR_SCHEME set to "light" or "dark" forces
// the appearance and leaves the portal alone (tests, desktops without a
// portal). Without a portal the appearance is light.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    // How long a read may wait for the portal. Reads never block: the
    // appearance is light until the portal answers, and the answer comes as
    // appearanceChanged.
    static constexpr std::chrono::milliseconds defaultPortalTimeout = PortalSetting::defaultTimeout;

    explicit SystemAppearance(QObject* parent = nullptr,
                              std::chrono::milliseconds portalTimeout = defaultPortalTimeout);
    ~SystemAppearance() override;

    Appearance appearance() const { return appearance_; }

    // "dark" or "light".
    QString name() const;

    // The appearance forced by QUILLMAR_COLOR_SCHEME, if any.
    static std::optional<Appearance> forcedAppearance();

signals:
    // Emitted only when the appearance actually changes.
    void appearanceChanged(quillmar::Appearance appearance);

private:
    void apply(Appearance appearance);

    Appearance appearance_ = Appearance::light;
};

} // namespace quillmar
