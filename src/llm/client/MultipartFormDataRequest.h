#pragma once

#include "llm/client/URLRequestBuildable.h"
#include "llm/endpoints/MultipartFormData.h"

#include <QUrl>
#include <memory>

namespace quillmar {

// A form-data request to a finished URL. Each build draws a new boundary (an
// upper-case UUID) and writes it into both "Content-Type" and the body, so the
// two always agree. Headers, each replacing an earlier one of the same name:
// "Authorization" when a token is present, "Content-Type:
// multipart/form-data; boundary=...", "OpenAI-Organization" when present,
// then every custom header.
class MultipartFormDataRequestBase : public URLRequestBuildable {
public:
    MultipartFormDataRequestBase(std::shared_ptr<const MultipartFormDataBodyEncodable> body,
                                 QUrl url, QByteArray method)
        : body_(std::move(body))
        , url_(std::move(url))
        , method_(std::move(method)) {}

    std::expected<URLRequest, ClientError>
    build(const LLMClientConfiguration& configuration) const override;

    const QUrl& url() const { return url_; }

private:
    std::shared_ptr<const MultipartFormDataBodyEncodable> body_;
    QUrl url_;
    QByteArray method_;
};

// A form-data body made from a query value that writes itself with
// `QByteArray encode(const QString& boundary) const`.
template <class Query>
std::shared_ptr<const MultipartFormDataBodyEncodable> multipartBody(Query query) {
    struct Body final : MultipartFormDataBodyEncodable {
        explicit Body(Query value)
            : query(std::move(value)) {}
        QByteArray encode(const QString& boundary) const override { return query.encode(boundary); }
        Query query;
    };
    return std::make_shared<const Body>(std::move(query));
}

template <class Result> class MultipartFormDataRequest final : public MultipartFormDataRequestBase {
public:
    using ResultType = Result;
    using MultipartFormDataRequestBase::MultipartFormDataRequestBase;
};

} // namespace quillmar
