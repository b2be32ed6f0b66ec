/*
 * Turns the portal's color-scheme answers into an appearance and announces changes. The
 * constructor either fixes the appearance from the environment or connects a PortalSetting whose
 * values pass through appearanceFromColorScheme into apply.
 */
#include "theme/SystemAppearance.h"

namespace quillmar {
namespace {

std::optional<Appearance> appearanceFromColorScheme(const QVariant& value) {
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A value that does not convert to a number gives no appearance, so the current one stays.
    if (!ok) {
        return std::nullopt;
    }
    return scheme == 1 ? Appearance::dark : Appearance::light;
}

} // namespace

SystemAppearance::SystemAppearance(QObject* parent, std::chrono::milliseconds portalTimeout)
    : QObject(parent) {
    if (const auto forced = forcedAppearance()) {
        appearance_ = *forced;
        // Without a PortalSetting nothing calls apply, so a forced appearance stays for the
        // object's life.
        return;
    }
    auto* colorScheme = new PortalSetting(QStringLiteral("org.freedesktop.appearance"),
                                          QStringLiteral("color-scheme"), portalTimeout, this);
    connect(colorScheme, &PortalSetting::valueChanged, this, [this](const QVariant& value) {
        if (const auto appearance = appearanceFromColorScheme(value)) {
            apply(*appearance);
        }
    });
}

SystemAppearance::~SystemAppearance() = default;

QString SystemAppearance::name() const {
    return appearance_ == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

std::optional<Appearance> SystemAppearance::forcedAppearance() {
    const QByteArray value = qgetenv("QUILLMAR_COLOR_SCHEME").trimmed().toLower();
    if (value == "dark") {
        return Appearance::dark;
    }
    if (value == "light") {
        return Appearance::light;
    }
    return std::nullopt;
}

void SystemAppearance::apply(Appearance appearance) {
    // The start value is light, so a first portal answer of 0 emits nothing.
    if (appearance == appearance_) {
        return;
    }
    appearance_ = appearance;
    emit appearanceChanged(appearance);
}

} // namespace quillmar
