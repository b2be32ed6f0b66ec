#pragma once

#include <QObject>
#include <chrono>

namespace quillmar {

// The desktop's accessibility preferences for how views are drawn.
//
// Increase contrast follows the settings portal's "org.freedesktop.appearance"
// "contrast" (1: the person asks for higher contrast; 0, no portal or no
// answer: normal contrast). Linux desktops publish no reduce-transparency
// preference, so translucent views keep the look they have while that
// preference is off.
class AccessibilityDisplayOptions : public QObject {
    Q_OBJECT
public:
    explicit AccessibilityDisplayOptions(std::chrono::milliseconds portalTimeout,
                                         QObject* parent = nullptr);

    // The options of the desktop, made on first use on the main thread and
    // kept for the rest of the process.
    static AccessibilityDisplayOptions& shared();

    bool increaseContrast() const { return increaseContrast_; }

signals:
    // An option changed.
    void changed();

private:
    bool increaseContrast_ = false;
};

} // namespace quillmar
