/*
 * Brings an attachment's range up to date by replaying the log entries it has not seen, and moves
 * its token and heading block later by their sum.
 */
#include "markdown/MessageAttachment.h"

namespace quillmar {

void MessageAttachment::follow(std::shared_ptr<const AttachmentShiftLog> log) {
    catchUp();
    settleShift();
    applied_ = log ? log->end() : 0;
    log_ = std::move(log);
}

void MessageAttachment::applyLoggedShifts() const {
    if (applied_ < log_->base) {
        // Left behind by its list since: it no longer follows the text.
        log_.reset();
        return;
    }
    // Order matters, as from is compared with the location the earlier shifts left: 10 under (5,
    // +3), then (12, -2), becomes 13, then 11.
    for (auto shift = log_->shifts.cbegin() + (applied_ - log_->base); shift != log_->shifts.cend();
         ++shift) {
        if (range_.location >= shift->from) {
            range_ = range_.shifted(shift->delta);
            pendingShift_ += shift->delta;
        }
    }
    applied_ = log_->end();
}

void MessageAttachment::settleShift() const {
    catchUp();
    if (pendingShift_ == 0)
        return;
    token_ = token_.shifted(pendingShift_);
    if (headerBlock_)
        headerBlock_ = headerBlock_->shifted(pendingShift_);
    pendingShift_ = 0;
}

} // namespace quillmar
