/*
 * Listens to one portal setting and turns its value into a flag, announcing only real changes of
 * that flag.
 */
#include "theme/AccessibilityDisplayOptions.h"

#include "theme/PortalSetting.h"

namespace quillmar {

AccessibilityDisplayOptions::AccessibilityDisplayOptions(std::chrono::milliseconds timeout,
                                                         QObject* parent)
    : QObject(parent) {
    auto* contrast = new PortalSetting(QStringLiteral("org.freedesktop.appearance"),
                                       QStringLiteral("contrast"), timeout, this);
    connect(contrast, &PortalSetting::valueChanged, this, [this](const QVariant& value) {
        // An invalid or non-numeric value converts to 0, and any number other than 1 also counts
        // as normal contrast. The flag is stored before the signal, so receivers read the new
        // state.
        const bool increase = value.toUInt() == 1;
        if (increase != increaseContrast_) {
            increaseContrast_ = increase;
            emit changed();
        }
    });
}

AccessibilityDisplayOptions& AccessibilityDisplayOptions::shared() {
    // Never destroyed: views may ask until the process ends.
    static auto* const options = new AccessibilityDisplayOptions(PortalSetting::defaultTimeout);
    return *options;
}

} // namespace quillmar
