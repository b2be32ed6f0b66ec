#pragma once

namespace quillmar::test {

// Locks the test session's keyring (its login collection) while it lives, so
// every write to the Secret Service fails as on a desktop whose keyring stays
// locked; then unlocks it again with the session's password. Only for the
// private session of scripts/test-session.sh.
class LockedKeyring {
public:
    LockedKeyring();
    ~LockedKeyring();
    LockedKeyring(const LockedKeyring&) = delete;
    LockedKeyring& operator=(const LockedKeyring&) = delete;
};

} // namespace quillmar::test
