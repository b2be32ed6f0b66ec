#pragma once

#include "storage/SectionSettingsStore.h"

#include <chrono>

namespace quillmar::test {

// Sets how long pin changes wait for a folder lock, and the pause before a
// kept change tries again, for one test; the defaults come back at its end.
class FolderLockTimeout {
public:
    explicit FolderLockTimeout(std::chrono::milliseconds timeout,
                               std::chrono::milliseconds retryInterval =
                                   SectionSettingsStore::defaultKeptEditRetryInterval) {
        SectionSettingsStore::setFolderLockTimeout(timeout);
        SectionSettingsStore::setKeptEditRetryInterval(retryInterval);
    }
    ~FolderLockTimeout() {
        SectionSettingsStore::setFolderLockTimeout(SectionSettingsStore::defaultFolderLockTimeout);
        SectionSettingsStore::setKeptEditRetryInterval(
            SectionSettingsStore::defaultKeptEditRetryInterval);
    }
    FolderLockTimeout(const FolderLockTimeout&) = delete;
    FolderLockTimeout& operator=(const FolderLockTimeout&) = delete;
};

} // namespace quillmar::test
