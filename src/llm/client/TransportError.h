#pragma once

#include <QString>

namespace quillmar {

// Why a transfer ended without a whole answer. An HTTP status is never one of
// these: 4xx and 5xx answers reach the caller as answers.
struct TransportError {
    enum class Kind {
        // Our own cancel (the caller's handle, or a stream refusing its response).
        Cancelled,
        // No response or no byte for longer than the request's time-out.
        TimedOut,
        // Not an http or https URL, or no URL at all.
        InvalidURL,
        // The TLS handshake failed or the certificate was not trusted.
        SecureConnectionFailed,
        // The host could not be found or reached.
        CannotConnect,
        // The connection broke off during the transfer.
        ConnectionLost,
        // The server redirected the request to another origin, where the
        // request's credentials must not go; the detail holds that address.
        RedirectRefused,
        // The answer outgrew the buffer bound of PeerBufferLimit.
        ResponseTooLarge,
        Other,
    };

    Kind kind = Kind::Other;
    // The network layer's own words, for logs.
    QString detail;

    QString localizedDescription() const;
    bool operator==(const TransportError&) const = default;
};

} // namespace quillmar
