/*
 * Gives the clock time for a header's dates by shifting Unix time to the 2001 epoch: 978307260
 * seconds since 1970 becomes 60.0.
 */
#include "secret/SecretContentMetadata.h"

#include <chrono>

namespace quillmar {

double currentSecretMetadataTime() {
    const auto sinceUnixEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceUnixEpoch).count() - secretMetadataEpochOffset;
}

} // namespace quillmar
