/*
 * Finds a compiled expression by pattern text and options together, and on a miss compiles it and
 * stores it while there is room.
 */
#include "markdown/RegexCache.h"

#include <QHash>
#include <mutex>

namespace quillmar {

namespace {

struct Key {
    QString pattern;
    unsigned options = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

// Has to hash the same fields that operator== compares, or equal keys could miss each other.
size_t qHash(const Key& key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.pattern, key.options);
}

struct Shared {
    std::mutex lock;
    QHash<Key, RegularExpression> expressions;
};

Shared& shared() {
    static Shared instance;
    return instance;
}

} // namespace

std::optional<RegularExpression> RegexCache::expression(const QString& pattern,
                                                        RegexOptions options) {
    Shared& cache = shared();
    // Held while compiling too, so two threads asking for the same new pattern do not both compile
    // it.
    const std::lock_guard guard(cache.lock);
    const Key key{pattern, options.toInt()};
    if (const auto found = cache.expressions.constFind(key); found != cache.expressions.cend()) {
        // Returned by value, so no reference into the hash outlives the lock.
        return *found;
    }
    auto compiled = RegularExpression::create(pattern, options);
    if (!compiled) {
        return std::nullopt;
    }
    if (cache.expressions.size() < capacity) {
        cache.expressions.insert(key, *compiled);
    }
    return *compiled;
}

qsizetype RegexCache::size() {
    Shared& cache = shared();
    const std::lock_guard guard(cache.lock);
    return cache.expressions.size();
}

} // namespace quillmar
