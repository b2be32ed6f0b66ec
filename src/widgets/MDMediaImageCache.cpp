/*
 * Keeps images in a list ordered by use, with a hash from key to list position, so lookup and
 * reordering need no search. Both containers and totalCost_ must change together.
 */
#include "widgets/MDMediaImageCache.h"

#include <algorithm>
#include <cmath>

namespace quillmar {

MDMediaImageCache::MDMediaImageCache(qsizetype countLimit, qint64 costLimit)
    : countLimit_(countLimit)
    , costLimit_(costLimit) {}

MDMediaImageCache& MDMediaImageCache::shared() {
    static MDMediaImageCache cache;
    return cache;
}

std::optional<MDMediaImage> MDMediaImageCache::object(const QString& key) {
    const auto found = entries_.constFind(key);
    if (found == entries_.cend())
        return std::nullopt;
    // Splicing moves the node itself, so the iterator held in the hash stays valid.
    order_.splice(order_.begin(), order_, *found);
    return (*found)->image;
}

void MDMediaImageCache::insert(const QString& key, MDMediaImage image) {
    // The old entry goes first so its cost is not counted twice; it is gone even when the new
    // image is too costly to keep.
    remove(key);
    const qint64 imageCost = cost(image);
    if (imageCost > costLimit_)
        return;
    order_.push_front(Entry{key, std::move(image), imageCost});
    entries_.insert(key, order_.begin());
    totalCost_ += imageCost;
    evict();
}

void MDMediaImageCache::remove(const QString& key) {
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return;
    totalCost_ -= (*found)->cost;
    order_.erase(*found);
    entries_.erase(found);
}

void MDMediaImageCache::clear() {
    order_.clear();
    entries_.clear();
    totalCost_ = 0;
}

qint64 MDMediaImageCache::cost(const MDMediaImage& image) {
    const auto side = [](double points) {
        return std::max<qint64>(1, static_cast<qint64>(std::ceil(points)));
    };
    // A size of 100.2 by 50 points counts as 101 * 50 * 4 = 20200.
    return side(image.pointSize.width()) * side(image.pointSize.height()) * 4;
}

void MDMediaImageCache::evict() {
    while (!order_.empty() && (count() > countLimit_ || totalCost_ > costLimit_)) {
        const Entry& oldest = order_.back();
        totalCost_ -= oldest.cost;
        // The key lives in the list node, so the hash entry goes before the node.
        entries_.remove(oldest.key);
        order_.pop_back();
    }
}

} // namespace quillmar
