/*
 * Stores an object's members as a plain vector in insertion order and searches it linearly by key.
 * Equality and hashing disregard that order, the first by sorting, the second by summing. The
 * codec at the end moves members between this vector and JSON, and calls the FreeFormValue codec
 * for each value, which calls back here for nested objects.
 */
#include "llm/wire/FreeFormObject.h"

#include "llm/wire/CanonicalText.h"
#include "llm/wire/Decoder.h"
#include "llm/wire/Encoder.h"
#include "llm/wire/EntriesCodec.h"
#include "llm/wire/Hasher.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace quillmar::wire {

// Going through insert keeps keys unique: {a: 1, b: 2, a: 3} becomes {a: 3, b: 2}.
FreeFormObject::FreeFormObject(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries)
        insert(entry.first, entry.second);
}

// The pointer leads into the entry vector, so an insert that appends can invalidate it.
const FreeFormValue* FreeFormObject::value(const QString& key) const {
    for (const Entry& entry : entries_) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

void FreeFormObject::insert(const QString& key, FreeFormValue value) {
    for (Entry& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(key, std::move(value));
}

namespace {

// The entries ordered by key, so two objects compare in n log n whatever
// their member order.
std::vector<const FreeFormObject::Entry*> sortedEntries(const FreeFormObject& object) {
    // The pointers refer to the object's own entries, so the result must not outlive the object or
    // a change to it.
    std::vector<const FreeFormObject::Entry*> sorted;
    sorted.reserve(object.entries().size());
    for (const FreeFormObject::Entry& entry : object.entries())
        sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    return sorted;
}

} // namespace

bool FreeFormObject::operator==(const FreeFormObject& other) const {
    // Equal sizes let one index run over both sorted lists below. As keys are unique, equal
    // objects then line up entry by entry.
    if (entries_.size() != other.entries_.size())
        return false;
    const auto mine = sortedEntries(*this);
    const auto theirs = sortedEntries(other);
    for (size_t i = 0; i < mine.size(); ++i) {
        if (mine[i]->first != theirs[i]->first || !(mine[i]->second == theirs[i]->second))
            return false;
    }
    return true;
}

size_t qHash(const FreeFormObject& object, size_t seed) {
    Hasher hasher(seed);
    // Using the codec's hash gives the same result whether an object is hashed directly or as a
    // member of a record.
    FreeFormObject::wireCodec().hash(hasher, &object);
    return hasher.result();
}

// Must stay outside the unnamed namespace: the friend declaration in FreeFormObject names a class
// of quillmar::wire, and decodeEntries needs that access to entries_.
class FreeFormObjectCodec final : public EntriesCodec {
public:
    QString name() const override { return QStringLiteral("FreeFormObject"); }

    bool decodeEntries(Decoder& decoder, const Json& object,
                       std::span<const std::string_view> excludedKeys, void* value) const override {
        auto& out = *static_cast<FreeFormObject*>(value);
        const Codec& valueCodec = FreeFormValue::wireCodec();
        // Excluded keys make this an upper bound. Entries are appended to what the object already
        // holds, so keys stay unique only if it starts without the same keys.
        out.entries_.reserve(object.size());
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string& key = it.key();
            if (std::find(excludedKeys.begin(), excludedKeys.end(), key) != excludedKeys.end())
                continue;
            // Puts the key on the coding path while its value decodes, so a failure is reported at
            // the member and not at the object.
            auto scope = decoder.enterKey(key);
            FreeFormValue element;
            if (!valueCodec.decode(decoder, it.value(), &element))
                return false;
            // The parsed object's keys are unique already.
            out.entries_.emplace_back(QString::fromStdString(key), std::move(element));
        }
        return true;
    }

    bool encodeEntries(Encoder& encoder, const void* value, Json& object) const override {
        const auto& in = *static_cast<const FreeFormObject*>(value);
        const Codec& valueCodec = FreeFormValue::wireCodec();
        for (const FreeFormObject::Entry& entry : in.entries()) {
            const std::string key = entry.first.toStdString();
            auto scope = encoder.enterKey(key);
            Json element;
            if (!valueCodec.encode(encoder, &entry.second, element))
                return false;
            // Assignment by key replaces a member of that name already in the object. After a
            // failure, the entries written earlier remain in it.
            object[key] = std::move(element);
        }
        return true;
    }

    bool equal(const void* a, const void* b) const override {
        return *static_cast<const FreeFormObject*>(a) == *static_cast<const FreeFormObject*>(b);
    }

    void hash(Hasher& hasher, const void* value) const override {
        // Summing the entry hashes makes the result independent of member order.
        size_t sum = 0;
        for (const FreeFormObject::Entry& entry :
             static_cast<const FreeFormObject*>(value)->entries()) {
            // Seeding with the key's hash ties each value to its key, so {a: 1, b: 2} and {a: 2,
            // b: 1} feed different pairs into the sum. Unsigned overflow of the sum just wraps.
            Hasher entryHasher(canonicalHash(entry.first));
            FreeFormValue::wireCodec().hash(entryHasher, &entry.second);
            sum += entryHasher.result();
        }
        hasher.combine(static_cast<const FreeFormObject*>(value)->entries().size());
        hasher.combine(sum);
    }
};

const EntriesCodec& FreeFormObject::wireCodec() {
    // Built on the first call and shared from then on; the codec has no state of its own.
    static const FreeFormObjectCodec codec;
    return codec;
}

} // namespace quillmar::wire
