#pragma once

#include "hub/HubMessage.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace quillmar {

// The saved views of the feed selections that are not shown, so that going
// back to a selection shows its list at once. Keyed by category id, the empty
// key standing for the whole feed; at most maximumViews, the least recently
// stored dropped first. Taking a view removes it.
class HubViewCache {
public:
    struct View {
        QList<HubMessage> messages;
        std::optional<QString> nextCursor;
        bool hasMore = false;
        std::optional<qint64> latestAppliedMessageID;
    };

    static constexpr qsizetype maximumViews = 8;

    std::optional<View> take(const std::optional<QString>& categoryID);
    void store(View view, const std::optional<QString>& categoryID);
    // Drops the category's view and its messages from every other view.
    void forget(const QString& categoryID);
    // Forgets every category not in keeping; messages without a category stay.
    void purge(const QSet<QString>& keeping);
    bool contains(const std::optional<QString>& categoryID) const;

private:
    QHash<QString, View> views_;
    // Keys of views_, least recently stored first.
    QList<QString> order_;
};

} // namespace quillmar
