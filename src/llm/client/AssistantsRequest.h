#pragma once

#include "llm/client/JSONRequest.h"
#include "llm/client/MultipartFormDataRequest.h"
#include "llm/client/URLBuilder.h"

#include <memory>
#include <variant>

namespace quillmar {

// A request of the assistants family (assistants, threads, runs, messages,
// files). Its URL is built only when the request is, and it sends
// "OpenAI-Beta: assistants=v2" unless the custom headers hold a key written
// exactly "OpenAI-Beta", whose value then wins. A form-data body is always
// sent with "POST"; `method` applies to a JSON body.
class AssistantsRequestBase : public URLRequestBuildable {
public:
    using Body = std::variant<std::optional<JSONBody>,
                              std::shared_ptr<const MultipartFormDataBodyEncodable>>;

    AssistantsRequestBase(std::shared_ptr<const URLBuilder> urlBuilder, Body body,
                          QByteArray method)
        : urlBuilder_(std::move(urlBuilder))
        , body_(std::move(body))
        , method_(std::move(method)) {}

    std::expected<URLRequest, ClientError>
    build(const LLMClientConfiguration& configuration) const override;

private:
    std::shared_ptr<const URLBuilder> urlBuilder_;
    Body body_;
    QByteArray method_;
};

template <class Result> class AssistantsRequest final : public AssistantsRequestBase {
public:
    using ResultType = Result;
    using AssistantsRequestBase::AssistantsRequestBase;
};

} // namespace quillmar
