#include "llm/client/LLMClientError.h"

#include <QCoreApplication>

namespace quillmar {

QString LLMClientError::localizedDescription() const {
    if (kind == Kind::EmptyData)
        //: Error of an AI request that ended without any answer
        return QCoreApplication::translate("LLMClientError", "The server sent no answer.");
    //: Error of a streamed AI request whose server failed; %1 is the HTTP status code
    return QCoreApplication::translate("LLMClientError",
                                       "The server reported an error (HTTP status %1).")
        .arg(statusCode);
}

QString StreamingError::localizedDescription() const {
    //: Error of a streamed AI answer whose event text cannot be read
    return QCoreApplication::translate("StreamingError",
                                       "The server sent a streamed event that is not text.");
}

QString UnhandledStreamEventTypeError::localizedDescription() const {
    //: Error of a streamed AI answer with an event of an unknown type; %1 is the type
    return QCoreApplication::translate("ServerSentEventsStreamInterpreter",
                                       "The server sent a streamed event of the unknown type "
                                       "“%1”.")
        .arg(eventType);
}

QString UnknownResponseEventTypeError::localizedDescription() const {
    //: Error of a streamed Responses answer with an event of an unknown type; %1 is the type
    return QCoreApplication::translate("ModelResponseEventsStreamInterpreter",
                                       "The server sent a response event of the unknown type "
                                       "“%1”.")
        .arg(eventType);
}

QString CreateResponseError::localizedDescription() const {
    //: Error of a streamed Responses request that does not ask for streaming
    return QCoreApplication::translate("ResponsesEndpoint",
                                       "The response request was not made as a streamed request.");
}

} // namespace quillmar
