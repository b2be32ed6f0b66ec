#pragma once

#include "widgets/MDMediaImage.h"

#include <QHash>
#include <QString>
#include <list>
#include <optional>

namespace quillmar {

// Decoded media images shared by every media widget of the process, so that a
// widget made again for the same target (after an edit, a fold or a re-render)
// shows it without decoding. The least recently used images go first once
// there are more than countLimit of them or their estimated decoded size
// passes costLimit. Main thread only.
class MDMediaImageCache {
public:
    static constexpr qsizetype DefaultCountLimit = 40;
    static constexpr qint64 DefaultCostLimit = 96LL * 1024 * 1024;

    explicit MDMediaImageCache(qsizetype countLimit = DefaultCountLimit,
                               qint64 costLimit = DefaultCostLimit);

    static MDMediaImageCache& shared();

    // The image under key, which becomes the most recently used.
    std::optional<MDMediaImage> object(const QString& key);
    // Stores an image under key, evicting older ones to stay in the limits.
    // An image that alone costs more than the limit is not kept.
    void insert(const QString& key, MDMediaImage image);
    void remove(const QString& key);
    void clear();

    qsizetype count() const { return static_cast<qsizetype>(order_.size()); }
    qint64 totalCost() const { return totalCost_; }
    // Four bytes per point of the image's size, at least one point each way.
    static qint64 cost(const MDMediaImage& image);

private:
    struct Entry {
        QString key;
        MDMediaImage image;
        qint64 cost;
    };
    void evict();

    qsizetype countLimit_;
    qint64 costLimit_;
    qint64 totalCost_ = 0;
    std::list<Entry> order_; // most recently used first
    QHash<QString, std::list<Entry>::iterator> entries_;
};

} // namespace quillmar
