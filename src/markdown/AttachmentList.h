#pragma once

#include "markdown/MessageAttachment.h"

#include <QList>
#include <memory>
#include <optional>

namespace quillmar {

// The inline widgets of a styled text, sorted by location (ties in the order
// they came). An edit is logged rather than applied to the attachments behind
// it, and lookups by location are binary searches, so a keystroke in a long
// note touches only the attachments near the edit and on screen. Main thread
// only.
class AttachmentList {
public:
    AttachmentList();

    const QList<MessageAttachmentPointer>& entries() const { return entries_; }
    QList<MessageAttachmentPointer>::const_iterator begin() const { return entries_.cbegin(); }
    QList<MessageAttachmentPointer>::const_iterator end() const { return entries_.cend(); }
    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    const MessageAttachmentPointer& front() const { return entries_.front(); }
    const MessageAttachmentPointer& operator[](qsizetype index) const { return entries_[index]; }

    void clear();
    // Takes the attachments of a whole pass, in any order.
    void reset(QList<MessageAttachmentPointer> attachments);
    // Drops the attachments that overlap one of ranges (all of them when
    // ranges is none) and adds made; a made attachment comes after the kept
    // ones at its location.
    void replace(const std::optional<QList<Range>>& ranges, QList<MessageAttachmentPointer> made);
    // After an edit whose re-parsed stretch is reparsed (in the new text)
    // and which changed the length by delta: drops the attachments that reach
    // into the stretch as it was, and moves those behind it.
    void applyEdit(Range reparsed, std::int64_t delta);
    // Puts attachment (at the same location) in place of the one at index.
    void replaceAt(qsizetype index, MessageAttachmentPointer attachment);
    void removeAt(qsizetype index);

    // The position of the first attachment at or after location.
    qsizetype firstAtOrAfter(std::int64_t location) const;
    // The position of the attachment of type at location, or -1.
    qsizetype indexOf(std::int64_t location, MessageAttachmentType type) const;
    // The attachments that overlap range or touch its ends.
    QList<MessageAttachmentPointer> touching(Range range) const;

private:
    // Where a scan for attachments reaching location may start: no
    // attachment is longer than the longest ever held.
    qsizetype firstReaching(std::int64_t location) const;
    void bind(const MessageAttachmentPointer& attachment);
    void insertSorted(QList<MessageAttachmentPointer> made);
    void forgetAppliedShifts();

    QList<MessageAttachmentPointer> entries_;
    std::shared_ptr<AttachmentShiftLog> log_;
    std::int64_t longest_ = 0;
};

} // namespace quillmar
