#pragma once

#include <QString>

namespace quillmar::test {

// Takes a folder's lock as another copy of the application would, until
// released or destroyed. Programs the test starts do not inherit it.
class HeldFolderLock {
public:
    explicit HeldFolderLock(const QString& folder);
    ~HeldFolderLock();
    HeldFolderLock(const HeldFolderLock&) = delete;
    HeldFolderLock& operator=(const HeldFolderLock&) = delete;

    // Whether the lock was taken.
    bool isHeld() const { return fd_ >= 0; }
    void release();

private:
    int fd_;
};

} // namespace quillmar::test
