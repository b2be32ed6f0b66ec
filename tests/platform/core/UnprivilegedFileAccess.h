#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

namespace quillmar::test {

// Tests of permission failures run as root on CI, where permissions do not
// stop anything. This drops the calling thread's file-system user to "nobody"
// for the scope, which takes away root's override of file permissions for
// this thread only.
class UnprivilegedFileAccess {
public:
    UnprivilegedFileAccess() {
        if (::geteuid() == 0) {
            previous_ = ::setfsuid(nobody);
            // setfsuid reports the previous id; an invalid id only queries.
            dropped_ = ::setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(nobody);
        }
    }
    ~UnprivilegedFileAccess() {
        if (::geteuid() == 0) {
            ::setfsuid(static_cast<uid_t>(previous_));
        }
    }
    UnprivilegedFileAccess(const UnprivilegedFileAccess&) = delete;
    UnprivilegedFileAccess& operator=(const UnprivilegedFileAccess&) = delete;

    // Whether file permissions now apply to this thread.
    bool permissionsApply() const { return ::geteuid() != 0 || dropped_; }

private:
    static constexpr uid_t nobody = 65534;
    int previous_ = 0;
    bool dropped_ = false;
};

} // namespace quillmar::test
