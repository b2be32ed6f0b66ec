#pragma once

#include "llm/client/URLRequestBuildable.h"
#include "llm/wire/Wire.h"

#include <QUrl>
#include <functional>
#include <optional>

namespace quillmar {

// A request body that encodes itself as compact JSON when the request is built.
using JSONBody = std::function<std::expected<QByteArray, wire::EncodingError>()>;

template <class Body> JSONBody jsonBody(Body body) {
    return [body = std::move(body)] { return wire::encode(body); };
}

// A JSON request to a finished URL. Headers, in this order, each replacing an
// earlier one of the same name: "Content-Type: application/json" (also
// without a body), "Authorization: Bearer <token>" when a token is present
// (an empty one included), "OpenAI-Organization" when present, then every
// custom header.
class JSONRequestBase : public URLRequestBuildable {
public:
    JSONRequestBase(std::optional<JSONBody> body, QUrl url, QByteArray method)
        : body_(std::move(body))
        , url_(std::move(url))
        , method_(std::move(method)) {}

    std::expected<URLRequest, ClientError>
    build(const LLMClientConfiguration& configuration) const override;

    const QUrl& url() const { return url_; }
    const QByteArray& method() const { return method_; }

private:
    std::optional<JSONBody> body_;
    QUrl url_;
    QByteArray method_;
};

// The JSON request whose answer decodes as `Result`.
template <class Result> class JSONRequest final : public JSONRequestBase {
public:
    using ResultType = Result;
    using JSONRequestBase::JSONRequestBase;
};

template <class Result, class Body>
JSONRequest<Result> makeJSONRequest(Body body, QUrl url, QByteArray method) {
    return JSONRequest<Result>(jsonBody(std::move(body)), std::move(url), std::move(method));
}

template <class Result> JSONRequest<Result> makeJSONRequest(QUrl url, QByteArray method) {
    return JSONRequest<Result>(std::nullopt, std::move(url), std::move(method));
}

} // namespace quillmar
