#pragma once

#include "storage/VendorModel.h"

// The configured AI vendors in the user default "ai_vendors": one dictionary
// form per vendor (VendorModel::dictionaryRepresentation), in list order. API
// keys and agent environments are never part of it; they stay in the keychain.
namespace quillmar::Settings {

// Reads "ai_vendors"; a value that is not an array of string-keyed
// dictionaries gives no vendors at all.
VendorList aiVendors();
// Writes Global::configuredVendors() to "ai_vendors".
void saveAIVendors();

} // namespace quillmar::Settings
