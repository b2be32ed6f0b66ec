#pragma once

#include "settings/Preferencer.h"

#include <QIcon>
#include <QString>

namespace quillmar {

// What a settings page offers the settings window. Every page is also a
// ViewController; the window needs nothing else of it.
class Preferenceable {
public:
    virtual ~Preferenceable() = default;

    // The translated page name, shown in the sidebar and as the heading.
    virtual QString pageTitle() const = 0;
    virtual QIcon pageIcon() const = 0;
    virtual Preferencer::Tab tab() const = 0;
    // Re-reads the stored settings into the controls; nothing while the
    // page's view is not loaded.
    virtual void reloadPage() = 0;
};

// The sidebar icon of a tab, tinted with the tab's colour.
QIcon settingsPageIcon(Preferencer::Tab tab);

} // namespace quillmar
