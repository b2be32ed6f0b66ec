#pragma once

#include "storage/InstalledService.h"

#include <functional>

namespace quillmar {

// Opens the settings window on one page, for the sidebar's add-source button,
// vendor errors in the chat and the application menu. The settings interface
// implements this and installs it with
// InstalledService<SettingsWindowOpener>::install().
class SettingsWindowOpener {
public:
    enum class Page { AIVendors = 3, Sources = 4, Privacy = 5 };

    virtual ~SettingsWindowOpener() = default;

    // Shows the window, activates the application and, 100 ms later on the
    // main thread, selects page and then runs completion (when given).
    virtual void showSettings(Page page, std::function<void()> completion) = 0;
};

} // namespace quillmar
