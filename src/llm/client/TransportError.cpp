#include "llm/client/TransportError.h"

#include "llm/client/SameOriginRedirects.h"
#include "platform/core/PeerBufferLimit.h"

#include <QCoreApplication>

namespace quillmar {

QString TransportError::localizedDescription() const {
    switch (kind) {
    case Kind::Cancelled:
        //: Error of an AI request that the user or the application stopped.
        return QCoreApplication::translate("TransportError", "The request was cancelled.");
    case Kind::TimedOut:
        //: Error of an AI request whose server did not answer in time.
        return QCoreApplication::translate("TransportError", "The request timed out.");
    case Kind::InvalidURL:
        //: Error of an AI request whose server address is not an http or https URL.
        return QCoreApplication::translate("TransportError",
                                           "The server address is not an http or https address.");
    case Kind::SecureConnectionFailed:
        //: Error of an AI request whose secure (TLS) connection could not be made.
        return QCoreApplication::translate("TransportError",
                                           "A secure connection to the server cannot be made.");
    case Kind::CannotConnect:
        //: Error of an AI request whose server could not be reached.
        return QCoreApplication::translate("TransportError", "Could not connect to the server.");
    case Kind::ConnectionLost:
        //: Error of an AI request whose connection broke off.
        return QCoreApplication::translate("TransportError", "The network connection was lost.");
    case Kind::ResponseTooLarge:
        return PeerBufferLimit::tooLargeDescription();
    case Kind::RedirectRefused:
        return SameOriginRedirects::refusalDescription(QUrl(detail));
    case Kind::Other:
        break;
    }
    //: Error of an AI request that failed in the network layer; %1 is the system's reason.
    return QCoreApplication::translate("TransportError", "The request failed: %1").arg(detail);
}

} // namespace quillmar
