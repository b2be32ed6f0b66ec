/*
 * Takes an exclusive flock() on the folder's own descriptor, waiting as long as another holder has
 * it; closing that descriptor gives the lock up.
 */
#include "support/HeldFolderLock.h"

#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace quillmar::test {

HeldFolderLock::HeldFolderLock(const QString& folder)
    : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << "cannot open " << folder.toStdString();
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
        ADD_FAILURE() << "cannot lock " << folder.toStdString();
        release();
    }
}

HeldFolderLock::~HeldFolderLock() {
    release();
}

void HeldFolderLock::release() {
    // The descriptor becomes -1, so releasing again, as the destructor does, changes nothing.
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
}

} // namespace quillmar::test
