#pragma once

#include "storage/SectionSettingsStore.h"

#include <QList>
#include <nlohmann/json.hpp>

// The JSON form of a list of pins, as the "pinned" key of ".quillmar.json"
// holds it: [{"path": "Work/Ideas.md", "pinned_at": "2025-01-31T08:05:09.120Z"}].
namespace quillmar::pin_json {

// Pins in order, each date as an internet date-time in UTC with milliseconds.
nlohmann::json encoded(const QList<SectionSettingsStore::Pin>& pins);

// The pins of such an array; none when it is not an array of objects.
// Entries without a string path, with a path that is not confined to its
// source (empty, absolute, or with an empty, "." or ".." component) or with
// the path of an earlier entry are skipped. A missing or unreadable date is
// the distant past (the start of year 1).
QList<SectionSettingsStore::Pin> decoded(const nlohmann::json& pinned);

} // namespace quillmar::pin_json
