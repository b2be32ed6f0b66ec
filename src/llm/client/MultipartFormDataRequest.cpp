/*
 * Assembles a form-data request from the stored URL, method and body, with the timeout and the
 * optional headers taken from the configuration.
 */
#include "llm/client/MultipartFormDataRequest.h"

#include "llm/client/RequestHeaders.h"

#include <QUuid>

namespace quillmar {

std::expected<URLRequest, ClientError>
MultipartFormDataRequestBase::build(const LLMClientConfiguration& configuration) const {
    URLRequest request;
    request.url = url_;
    request.timeoutInterval = configuration.timeoutInterval;
    const QString boundary = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    request.method = method_;
    setAuthorizationHeader(request, configuration);
    request.setHeader("Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8());
    setOrganizationHeader(request, configuration);
    setCustomHeaders(request, configuration);
    // Encoded anew on each build, because the body depends on the boundary drawn above.
    request.body = body_->encode(boundary);
    return request;
}

} // namespace quillmar
