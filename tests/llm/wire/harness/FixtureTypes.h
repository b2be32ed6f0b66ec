#pragma once

#include "llm/wire/CodecOf.h"

#include <QString>
#include <map>
#include <memory>

namespace quillmar::wire::test {

// The wire types that fixture files may name, by the name they use.
class FixtureTypes {
public:
    struct Entry {
        CodecGetter codec;
        std::shared_ptr<void> (*make)(); // a default-constructed value
    };

    template <class T> FixtureTypes& add(const QString& name) {
        entries_[name] = {&codecOf<T>, [] { return std::shared_ptr<void>(std::make_shared<T>()); }};
        return *this;
    }

    const Entry* find(const QString& name) const {
        const auto found = entries_.find(name);
        return found == entries_.end() ? nullptr : &found->second;
    }

private:
    std::map<QString, Entry> entries_;
};

} // namespace quillmar::wire::test
