#include "llm/client/LLMClientError.h"

#include <QCoreApplication>

namespace quillmar {

QString LLMClientError::localizedDescription() const {
    if (kind == Kind::EmptyData)
        //: Error of an AI request that ended without any answer; kept as the system's own word.
        return QCoreApplication::translate("LLMClientError", "emptyData");
    //: Error of a streamed AI request whose server failed; %1 describes the response, %2 is
    //: the HTTP status code.
    return QCoreApplication::translate("LLMClientError",
                                       "statusError(response: %1, statusCode: %2)")
        .arg(response ? response->description() : QString(), QString::number(statusCode));
}

QString StreamingError::localizedDescription() const {
    //: Error of a streamed AI answer whose event text cannot be read.
    return QCoreApplication::translate("StreamingError", "unknownContent");
}

QString UnhandledStreamEventTypeError::localizedDescription() const {
    //: Error of a streamed AI answer with an event of an unknown type; %1 is the type.
    return QCoreApplication::translate("ServerSentEventsStreamInterpreter",
                                       "unhandledStreamEventType(\"%1\")")
        .arg(eventType);
}

QString UnknownResponseEventTypeError::localizedDescription() const {
    //: Error of a streamed Responses answer with an event of an unknown type; %1 is the type.
    return QCoreApplication::translate("ModelResponseEventsStreamInterpreter",
                                       "unknownEventType(\"%1\")")
        .arg(eventType);
}

QString CreateResponseError::localizedDescription() const {
    //: Error of a streamed Responses request whose query does not ask for streaming.
    return QCoreApplication::translate("ResponsesEndpoint", "invalidQueryExpectedStreamTrue");
}

} // namespace quillmar
