#pragma once

#include "settings/SettingsListCellView.h"

namespace quillmar {

struct VendorModel;

// A row of the vendor list: the vendor's name, a terminal icon for agents and
// a server icon for the others, green for the user's own vendors and grey for
// the built-in ones.
class VendorCellView : public SettingsListCellView {
    Q_OBJECT
public:
    using SettingsListCellView::SettingsListCellView;

    void configure(const VendorModel& vendor);
    bool showsAgentIcon() const { return agentIcon_; }

private:
    bool agentIcon_ = false;
};

} // namespace quillmar
