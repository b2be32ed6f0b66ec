/*
 * Converts the configured vendors to and from an array of dictionaries under one user default;
 * each load builds new model objects, and each save writes whatever Global::configuredVendors()
 * returns at that moment.
 */
#include "storage/AIVendorSettings.h"

#include "platform/core/UserDefaults.h"
#include "storage/Global.h"
#include "storage/Logger.h"
#include "storage/Settings.h"

namespace quillmar::Settings {

VendorList aiVendors() {
    const auto entries = UserDefaults::standard()->arrayForKey(Key::aiVendors);
    if (!entries) {
        return {};
    }
    VendorList vendors;
    for (const QVariant& entry : *entries) {
        if (entry.typeId() != QMetaType::QVariantMap) {
            // Vendors already converted are dropped too: with three entries of which the second is
            // no map, the result is empty.
            return {};
        }
        vendors.append(std::make_shared<VendorModel>(VendorModel::fromDictionary(entry.toMap())));
    }
    return vendors;
}

void saveAIVendors() {
    QVariantList entries;
    for (const auto& vendor : Global::configuredVendors()) {
        entries.append(vendor->dictionaryRepresentation());
    }
    // A failed save is logged; the vendors still hold in memory for this run.
    if (const auto saved = UserDefaults::standard()->setObject(Key::aiVendors, entries); !saved) {
        Logger::error(saved.error().description, "saveAIVendors()", __LINE__);
    }
}

} // namespace quillmar::Settings
