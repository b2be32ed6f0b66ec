#pragma once

namespace quillmar {

// OpenSSL frees its global state from an exit handler of its own. Qt's
// threads are detached, so a thread that used OpenSSL (a network thread of Qt's
// TLS back-end, a pool thread that derived a key) may still be freeing its
// per-thread OpenSSL state while exit() runs that handler, and the two free
// the same state at the same time. Called first in main, before anything
// initialises OpenSSL, this leaves the clean-up to the end of the process: the
// memory stays reachable from OpenSSL's globals until the system takes it back.
void leaveOpenSslCleanupToProcessExit();

} // namespace quillmar
