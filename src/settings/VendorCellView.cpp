/*
 * Fills a list row from a vendor record: an id starting with "acp_" selects the terminal icon, and
 * the editable flag selects the green tint.
 */
#include "settings/VendorCellView.h"

#include "storage/VendorModel.h"

namespace quillmar {

void VendorCellView::configure(const VendorModel& vendor) {
    setName(vendor.name);
    agentIcon_ = vendor.id.startsWith(QLatin1String("acp_"));
    const QColor tint = vendor.editable ? QColor(52, 199, 89) : QColor(128, 128, 128);
    setIcon(agentIcon_ ? tintedSettingsIcon("utilities-terminal", QStyle::SP_ComputerIcon, tint)
                       : tintedSettingsIcon("network-server", QStyle::SP_DriveNetIcon, tint));
}

} // namespace quillmar
