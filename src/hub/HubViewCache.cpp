/*
 * Stores and returns saved feed views while keeping the hash and the age list in step: a key added
 * to or removed from one is also added to or removed from the other.
 */
#include "hub/HubViewCache.h"

namespace quillmar {

namespace {

QString keyOf(const std::optional<QString>& categoryID) {
    return categoryID.value_or(QString());
}

} // namespace

std::optional<HubViewCache::View> HubViewCache::take(const std::optional<QString>& categoryID) {
    const QString key = keyOf(categoryID);
    order_.removeAll(key);
    const auto it = views_.find(key);
    if (it == views_.end())
        return std::nullopt;
    View view = std::move(*it);
    views_.erase(it);
    return view;
}

void HubViewCache::store(View view, const std::optional<QString>& categoryID) {
    const QString key = keyOf(categoryID);
    views_.insert(key, std::move(view));
    order_.removeAll(key);
    order_.append(key);
    while (order_.size() > maximumViews)
        views_.remove(order_.takeFirst());
}

void HubViewCache::forget(const QString& categoryID) {
    views_.remove(categoryID);
    order_.removeAll(categoryID);
    for (View& view : views_) {
        view.messages.removeIf(
            [&](const HubMessage& message) { return message.categoryID == categoryID; });
    }
}

void HubViewCache::purge(const QSet<QString>& keeping) {
    // A copy of the keys, since forget() changes views_ during the loop.
    const QList<QString> keys = views_.keys();
    for (const QString& key : keys) {
        if (!key.isEmpty() && !keeping.contains(key))
            forget(key);
    }
    // Still needed after the loop above, which covers only categories with a saved view of their
    // own.
    for (View& view : views_) {
        view.messages.removeIf([&](const HubMessage& message) {
            return !message.categoryID.isEmpty() && !keeping.contains(message.categoryID);
        });
    }
}

bool HubViewCache::contains(const std::optional<QString>& categoryID) const {
    return views_.contains(keyOf(categoryID));
}

} // namespace quillmar
