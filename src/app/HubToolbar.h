#pragma once

#include "app/ItemToolbar.h"

#include <functional>

namespace quillmar {

// The main window's toolbar while the Hub is shown: the left-sidebar toggle,
// the Notes/Hub switch, a flexible space and the Hub's search field.
class HubToolbar : public ItemToolbar {
    Q_OBJECT
public:
    static inline const QString identifier = prefix + QLatin1StringView("hub");
    static inline const QString hubSidebar = prefix + QLatin1StringView("hubSidebar");
    static inline const QString hubSearch = prefix + QLatin1StringView("hubSearch");

    // leftSidebarToggle is the menu command the notes toolbar shows too;
    // searchItem gives the Hub feed's search field, none while there is none.
    HubToolbar(QAction* leftSidebarToggle, std::function<QAction*()> searchItem,
               QWidget* parent = nullptr);

protected:
    QAction* makeItem(const QString& identifier) override;

private:
    QAction* leftSidebarToggle_;
    std::function<QAction*()> searchItem_;
};

} // namespace quillmar
