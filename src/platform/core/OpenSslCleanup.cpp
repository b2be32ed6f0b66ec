#include "platform/core/OpenSslCleanup.h"

#include <openssl/crypto.h>

namespace quillmar {

void leaveOpenSslCleanupToProcessExit() {
    // Only the first initialisation decides whether the exit handler is
    // registered, hence the call before any other use of OpenSSL.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace quillmar
