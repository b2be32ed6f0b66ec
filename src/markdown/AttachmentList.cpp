/*
 * Keeps attachments sorted by location while the text under them changes. An edit drops the
 * entries it reaches and logs one shift for those behind it; the log is shared with the
 * attachments, which work out their current place from it when asked for their range. Lookups
 * search by location and rely on that order, and on longest_ to know how far back an attachment
 * reaching a place may start. New attachments are bound to the log and merged in without sorting
 * the kept ones again.
 */
#include "markdown/AttachmentList.h"

#include <algorithm>

namespace quillmar {

namespace {

// Edits logged before the attachments of the list catch up all at once.
constexpr std::size_t LoggedShiftLimit = 128;

std::int64_t locationOf(const MessageAttachmentPointer& attachment) {
    return attachment->range().location;
}

} // namespace

AttachmentList::AttachmentList()
    : log_(std::make_shared<AttachmentShiftLog>()) {}

void AttachmentList::clear() {
    entries_.clear();
    // The only place where the bound goes down, which is right only because no entries are left.
    longest_ = 0;
}

void AttachmentList::reset(QList<MessageAttachmentPointer> attachments) {
    clear();
    insertSorted(std::move(attachments));
}

void AttachmentList::replace(const std::optional<QList<Range>>& ranges,
                             QList<MessageAttachmentPointer> made) {
    if (!ranges) {
        reset(std::move(made));
        return;
    }
    QList<qsizetype> dropped;
    for (const Range range : *ranges) {
        for (qsizetype index = firstReaching(range.location); index < entries_.size(); ++index) {
            const Range current = entries_[index]->range();
            if (current.location >= range.end())
                break;
            if (current.end() > range.location)
                dropped.append(index);
        }
    }
    // An attachment overlapping two ranges was noted twice. Removal then runs from the highest
    // index down, so the smaller indexes stay valid: 2, 5, 2 becomes 2, 5, and 5 goes first.
    std::ranges::sort(dropped);
    const auto [last, stop] = std::ranges::unique(dropped);
    dropped.erase(last, stop);
    for (auto index = dropped.crbegin(); index != dropped.crend(); ++index)
        entries_.removeAt(*index);
    insertSorted(std::move(made));
}

void AttachmentList::applyEdit(Range reparsed, std::int64_t delta) {
    // The positions still hold the old text's locations: the re-parsed
    // stretch ended at oldEnd there.
    const std::int64_t oldEnd = reparsed.end() - delta;
    // With reparsed at 10, length 8, and delta 3, oldEnd is 15: an attachment from 4 to 10 stays,
    // one from 12 to 14 is dropped, and one starting at 15 counts as behind and moves by 3.
    const qsizetype behind = firstAtOrAfter(oldEnd);
    qsizetype kept = firstReaching(reparsed.location);
    for (qsizetype index = kept; index < behind; ++index) {
        if (entries_[index]->range().end() > reparsed.location)
            continue;
        if (kept != index)
            entries_[kept] = std::move(entries_[index]);
        ++kept;
    }
    entries_.remove(kept, behind - kept);
    if (delta == 0)
        return;
    // Logged only after the searches above, which compare locations in the old text.
    log_->shifts.push_back({oldEnd, delta});
    if (log_->shifts.size() >= LoggedShiftLimit)
        forgetAppliedShifts();
}

void AttachmentList::replaceAt(qsizetype index, MessageAttachmentPointer attachment) {
    bind(attachment);
    entries_[index] = std::move(attachment);
}

void AttachmentList::removeAt(qsizetype index) {
    entries_.removeAt(index);
}

qsizetype AttachmentList::firstAtOrAfter(std::int64_t location) const {
    return std::ranges::partition_point(entries_,
                                        [&](const MessageAttachmentPointer& attachment) {
                                            return locationOf(attachment) < location;
                                        }) -
           entries_.cbegin();
}

qsizetype AttachmentList::indexOf(std::int64_t location, MessageAttachmentType type) const {
    for (qsizetype index = firstAtOrAfter(location);
         index < entries_.size() && locationOf(entries_[index]) == location; ++index) {
        if (entries_[index]->type() == type)
            return index;
    }
    return -1;
}

QList<MessageAttachmentPointer> AttachmentList::touching(Range range) const {
    QList<MessageAttachmentPointer> found;
    for (qsizetype index = firstReaching(range.location); index < entries_.size(); ++index) {
        const Range current = entries_[index]->range();
        if (current.location > range.end())
            break;
        if (current.end() >= range.location)
            found.append(entries_[index]);
    }
    return found;
}

qsizetype AttachmentList::firstReaching(std::int64_t location) const {
    // With longest_ 5 and location 20 the scan starts at 15, as an attachment at 14 ends by 19.
    // Removals don't lower longest_, so the scan may start too early but not too late.
    return firstAtOrAfter(location - longest_);
}

void AttachmentList::bind(const MessageAttachmentPointer& attachment) {
    attachment->follow(log_);
    longest_ = std::max(longest_, attachment->range().length);
}

void AttachmentList::insertSorted(QList<MessageAttachmentPointer> made) {
    // Null entries go first because binding and sorting dereference each one.
    made.removeIf([](const MessageAttachmentPointer& attachment) { return !attachment; });
    if (made.isEmpty())
        return;
    for (const MessageAttachmentPointer& attachment : std::as_const(made))
        bind(attachment);
    std::ranges::stable_sort(made, {}, locationOf);
    if (entries_.isEmpty()) {
        entries_ = std::move(made);
        return;
    }
    // Each made attachment goes after the kept ones at or before its
    // location; the positions are found before anything moves.
    QList<qsizetype> positions;
    positions.reserve(made.size());
    // Searching for the location plus one lands behind ties: with kept attachments at 3, 7, 7 and
    // 9, one made at 7 gets position 3, before the 9.
    for (const MessageAttachmentPointer& attachment : std::as_const(made))
        positions.append(firstAtOrAfter(locationOf(attachment) + 1));
    QList<MessageAttachmentPointer> merged;
    merged.reserve(entries_.size() + made.size());
    qsizetype next = 0;
    for (qsizetype index = 0; index < made.size(); ++index) {
        for (; next < positions[index]; ++next)
            merged.append(std::move(entries_[next]));
        merged.append(std::move(made[index]));
    }
    for (; next < entries_.size(); ++next)
        merged.append(std::move(entries_[next]));
    entries_ = std::move(merged);
}

void AttachmentList::forgetAppliedShifts() {
    // Called for its effect, not its result: each attachment must take in the pending shifts
    // before they are cleared. Raising base by their number keeps the total count of logged shifts
    // unchanged.
    for (const MessageAttachmentPointer& attachment : std::as_const(entries_))
        attachment->range();
    log_->base += static_cast<std::int64_t>(log_->shifts.size());
    log_->shifts.clear();
}

} // namespace quillmar
