/*
 * Walks JSON arrays and string-keyed objects for any element type, using an ops table for the
 * container and a codec for the elements. The element codec is fetched through its getter on each
 * call, which lets types contain themselves. Decoding and encoding enter a scope per element and
 * stop at the first failure, which the coder has recorded. The target may then be partly filled,
 * so callers must not use it after false.
 */
#include "llm/wire/ContainerCodecs.h"

#include "llm/wire/CanonicalText.h"
#include "llm/wire/Decoder.h"
#include "llm/wire/Encoder.h"
#include "llm/wire/Hasher.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace quillmar::wire {

QString ArrayCodec::name() const {
    return QStringLiteral("Array<%1>").arg(element_().name());
}

bool ArrayCodec::decode(Decoder& decoder, const Json& json, void* value) const {
    if (!json.is_array())
        return decoder.typeMismatch(name(), json);
    // Both checks come before reset, so a wrong type or a refused depth leaves value untouched.
    if (!decoder.checkDepth())
        return false;
    const Codec& element = element_();
    // Sizing up front lets each element be decoded in place, with no reallocation moving it.
    ops_.reset(value, qsizetype(json.size()));
    for (size_t i = 0; i < json.size(); ++i) {
        // The scope must be a named variable: it has to last until this element is decoded.
        auto scope = decoder.enterIndex(qsizetype(i));
        if (!element.decode(decoder, json[i], ops_.atMutable(value, qsizetype(i))))
            return false;
    }
    return true;
}

bool ArrayCodec::encode(Encoder& encoder, const void* value, Json& json) const {
    const Codec& element = element_();
    // Set even when there are no elements; otherwise json would stay null.
    json = Json::array();
    const qsizetype count = ops_.size(value);
    for (qsizetype i = 0; i < count; ++i) {
        auto scope = encoder.enterIndex(i);
        // A fresh item each time, as encode expects to start from null.
        Json item;
        if (!element.encode(encoder, ops_.at(value, i), item))
            return false;
        json.push_back(std::move(item));
    }
    return true;
}

bool ArrayCodec::equal(const void* a, const void* b) const {
    const qsizetype count = ops_.size(a);
    // Equal counts also keep every index valid for b in the loop below.
    if (count != ops_.size(b))
        return false;
    const Codec& element = element_();
    for (qsizetype i = 0; i < count; ++i) {
        if (!element.equal(ops_.at(a, i), ops_.at(b, i)))
            return false;
    }
    return true;
}

void ArrayCodec::hash(Hasher& hasher, const void* value) const {
    const Codec& element = element_();
    const qsizetype count = ops_.size(value);
    // The count marks where nested arrays end: [[1],[2]] feeds 2,1,1,1,2 while [[1,2],[]] feeds
    // 2,2,1,2,0.
    hasher.combine(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        element.hash(hasher, ops_.at(value, i));
}

QString MapCodec::name() const {
    return QStringLiteral("Dictionary<String, %1>").arg(value_().name());
}

bool MapCodec::decodeEntries(Decoder& decoder, const Json& object,
                             std::span<const std::string_view> excludedKeys, void* value) const {
    const Codec& valueCodec = value_();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        // Excluded keys are skipped before a scope is entered or an entry inserted, so they
        // neither fail nor appear in the map.
        if (std::find(excludedKeys.begin(), excludedKeys.end(), key) != excludedKeys.end())
            continue;
        auto scope = decoder.enterKey(key);
        // The entry is inserted before it is decoded, so a failing value still leaves its key in
        // the map.
        if (!valueCodec.decode(decoder, it.value(),
                               ops_.insert(value, QString::fromStdString(key))))
            return false;
    }
    return true;
}

bool MapCodec::encodeEntries(Encoder& encoder, const void* value, Json& object) const {
    const Codec& valueCodec = value_();
    bool ok = true;
    ops_.forEach(value, [&](const QString& key, const void* entry) {
        // forEach cannot be stopped early, so after a failure the remaining visits do nothing.
        if (!ok)
            return;
        const std::string name = key.toStdString();
        auto scope = encoder.enterKey(name);
        Json item;
        ok = valueCodec.encode(encoder, entry, item);
        // Adds to the object instead of replacing it, so members already written stay, except one
        // of the same name.
        if (ok)
            object[name] = std::move(item);
    });
    return ok;
}

bool MapCodec::equal(const void* a, const void* b) const {
    // With equal sizes, finding each key of a in b proves that the key sets match; without this,
    // {x} would equal {x, y}.
    if (ops_.size(a) != ops_.size(b))
        return false;
    const Codec& valueCodec = value_();
    bool same = true;
    ops_.forEach(a, [&](const QString& key, const void* entry) {
        if (!same)
            return;
        const void* other = ops_.find(b, key);
        same = other && valueCodec.equal(entry, other);
    });
    return same;
}

void MapCodec::hash(Hasher& hasher, const void* value) const {
    // Entries are visited in key order, so equal maps feed the same sequence.
    const Codec& valueCodec = value_();
    // The count separates nested maps, as in ArrayCodec::hash.
    hasher.combine(size_t(ops_.size(value)));
    ops_.forEach(value, [&](const QString& key, const void* entry) {
        hasher.combineText(key);
        valueCodec.hash(hasher, entry);
    });
}

} // namespace quillmar::wire
