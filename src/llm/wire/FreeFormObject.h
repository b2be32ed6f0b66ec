#pragma once

#include "llm/wire/FreeFormValue.h"

#include <initializer_list>
#include <utility>

namespace quillmar::wire {

class EntriesCodec;

// A JSON object of free-form values with its members in order. Keys are
// unique: inserting a key that exists replaces its value in place. Equality
// compares the members by key, in any order; hashing agrees.
class FreeFormObject {
public:
    using Entry = std::pair<QString, FreeFormValue>;

    FreeFormObject() = default;
    FreeFormObject(std::initializer_list<Entry> entries);

    qsizetype size() const { return qsizetype(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    // The value under `key`, or null when there is none.
    const FreeFormValue* value(const QString& key) const;
    void insert(const QString& key, FreeFormValue value);

    const std::vector<Entry>& entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    bool operator==(const FreeFormObject& other) const;

    // The codec of a whole object; as an additional-properties field it
    // collects the members that the record's own keys do not name.
    static const EntriesCodec& wireCodec();

private:
    friend class FreeFormObjectCodec;
    std::vector<Entry> entries_;
};

size_t qHash(const FreeFormObject& object, size_t seed = 0);

} // namespace quillmar::wire
