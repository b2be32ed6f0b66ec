/*
 * Reads whichever error the variant holds, to classify it or describe it.
 */
#include "llm/client/ClientError.h"

namespace quillmar {

bool ClientError::isCancelled() const {
    const auto* transport = as<TransportError>();
    // Null for other alternatives, hence false.
    return transport && transport->kind == TransportError::Kind::Cancelled;
}

QString ClientError::localizedDescription() const {
    return std::visit([](const auto& error) { return error.localizedDescription(); }, value_);
}

} // namespace quillmar
