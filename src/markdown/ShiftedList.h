#pragma once

#include <QList>

namespace quillmar {

// A list of entries sorted by text location, in which an edit replaces the
// entries of the edited stretch and moves every later entry by the change in
// length without touching them: the entries from pendingFrom_ on still await
// a shift by pendingDelta_. The next edit settles only the entries between
// the two edit points, so typing costs the same in a long note as in a short
// one. Reading the whole list settles it once.
//
// Traits give location(entry) and shifted(entry, delta). Not thread-safe;
// reads settle lazily. Reads that settle nothing never write to the list:
// a copy shares its entries with the original, and a write would detach them
// under a caller still walking entries().
template <typename Entry, typename Traits> class ShiftedList {
public:
    ShiftedList() = default;
    explicit ShiftedList(QList<Entry> entries)
        : entries_(std::move(entries))
        , pendingFrom_(entries_.size()) {}

    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }

    // Reads go through const access, so that they never detach entries_
    // from a copy sharing it (which would move the list under a reader's
    // iterators). Every entry at its current location.
    const QList<Entry>& entries() const {
        settle(entries_.size());
        return entries_;
    }
    qsizetype locationAt(qsizetype index) const {
        return Traits::location(entries_.at(index)) + (index >= pendingFrom_ ? pendingDelta_ : 0);
    }
    Entry at(qsizetype index) const {
        return index >= pendingFrom_ ? Traits::shifted(entries_.at(index), pendingDelta_)
                                     : entries_.at(index);
    }
    // The entry as stored: its location may be stale, everything else holds.
    const Entry& storedAt(qsizetype index) const { return entries_.at(index); }

    // The position of the first entry whose location is at or after location.
    qsizetype firstAtOrAfter(qsizetype location) const {
        qsizetype low = 0;
        qsizetype high = entries_.size();
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if (locationAt(middle) < location) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low;
    }

    // Replaces the entries [first, last) by replacement (at their final
    // locations) and moves the entries after them by delta.
    void replace(qsizetype first, qsizetype last, const QList<Entry>& replacement,
                 qsizetype delta) {
        settle(last);
        unsettle(last);
        if (replacement.size() == last - first) {
            std::copy(replacement.begin(), replacement.end(), entries_.begin() + first);
        } else {
            entries_.remove(first, last - first);
            entries_.insert(first, replacement.size(), Entry{});
            std::copy(replacement.begin(), replacement.end(), entries_.begin() + first);
        }
        pendingFrom_ = first + replacement.size();
        pendingDelta_ += delta;
        if (pendingFrom_ >= entries_.size()) {
            pendingDelta_ = 0;
        }
    }

private:
    // Applies the pending shift to the entries before end.
    void settle(qsizetype end) const {
        for (; pendingFrom_ < end; ++pendingFrom_) {
            entries_[pendingFrom_] = Traits::shifted(entries_[pendingFrom_], pendingDelta_);
        }
        if (pendingFrom_ >= entries_.size()) {
            pendingDelta_ = 0;
        }
    }
    // Makes the settled entries from start on pending again.
    void unsettle(qsizetype start) {
        if (pendingDelta_ == 0) {
            pendingFrom_ = std::min(pendingFrom_, start);
            return;
        }
        while (pendingFrom_ > start) {
            --pendingFrom_;
            entries_[pendingFrom_] = Traits::shifted(entries_[pendingFrom_], -pendingDelta_);
        }
    }

    mutable QList<Entry> entries_;
    mutable qsizetype pendingFrom_ = 0;
    mutable qsizetype pendingDelta_ = 0;
};

} // namespace quillmar
