#pragma once

#include "llm/client/ClientError.h"

#include <QByteArray>
#include <functional>

namespace quillmar {

// Turns the chunks of one streamed answer into results. Owned by one
// streaming session, which feeds it every chunk in order on the client queue;
// results and errors come out through the two callbacks. No interpreter ends
// the stream: errors are reported one by one.
template <class Result> class StreamInterpreter {
public:
    using ResultType = Result;

    virtual ~StreamInterpreter() = default;

    void setCallbackClosures(std::function<void(Result)> onEventDispatched,
                             std::function<void(ClientError)> onError) {
        this->onEventDispatched = std::move(onEventDispatched);
        this->onError = std::move(onError);
    }

    virtual void processData(const QByteArray& chunk) = 0;
    // The bytes held back for the rest of a line or an event.
    virtual qsizetype bufferedBytes() const { return 0; }

    std::function<void(Result)> onEventDispatched;
    std::function<void(ClientError)> onError;
};

} // namespace quillmar
