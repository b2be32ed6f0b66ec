/*
 * Maps between enumerator indexes and raw strings through one table, where the position in
 * rawValues_ is the index. The enum itself is reached only through the get and set functions of
 * Ops, so one class serves different enum types. Decoding and caseIndex share the same exact
 * search.
 */
#include "llm/wire/EnumCodec.h"

#include "llm/wire/Decoder.h"
#include "llm/wire/Hasher.h"

#include <nlohmann/json.hpp>

namespace quillmar::wire {

// Only a reference to ops is kept, so the Ops object must outlive the codec.
EnumCodec::EnumCodec(QString name, std::vector<const char*> rawValues, const Ops& ops)
    : name_(std::move(name))
    , rawValues_(rawValues.begin(), rawValues.end())
    , ops_(ops) {}

// With raw values "low" and "high", "high" gives 1 and "High" gives -1. Were a raw value listed
// twice, the first position would win.
int EnumCodec::find(const std::string& rawValue) const {
    for (size_t i = 0; i < rawValues_.size(); ++i) {
        if (rawValues_[i] == rawValue)
            return int(i);
    }
    return -1;
}

bool EnumCodec::decode(Decoder& decoder, const Json& json, void* value) const {
    if (!json.is_string())
        return decoder.typeMismatch(name_, json);
    const auto& text = json.get_ref<const std::string&>();
    const int index = find(text);
    if (index < 0)
        return decoder.dataCorrupted(
            QStringLiteral("Cannot initialize %1 from invalid String value %2")
                .arg(name_, QString::fromStdString(text)));
    ops_.set(value, index);
    return true;
}

bool EnumCodec::encode(Encoder&, const void* value, Json& json) const {
    // at() throws std::out_of_range for an index outside the table, so an enum value without a raw
    // value does not read past its end.
    json = rawValues_.at(size_t(ops_.get(value)));
    return true;
}

bool EnumCodec::equal(const void* a, const void* b) const {
    return ops_.get(a) == ops_.get(b);
}

void EnumCodec::hash(Hasher& hasher, const void* value) const {
    hasher.combineText(rawValue(ops_.get(value)));
}

QString EnumCodec::rawValue(int index) const {
    return QString::fromStdString(rawValues_.at(size_t(index)));
}

std::optional<int> EnumCodec::caseIndex(const QString& rawValue) const {
    const int index = find(rawValue.toStdString());
    if (index < 0)
        return std::nullopt;
    return index;
}

} // namespace quillmar::wire
