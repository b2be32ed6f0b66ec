#pragma once

#include "llm/client/LLMClientConfiguration.h"

#include <QUrl>
#include <optional>
#include <utility>
#include <vector>

namespace quillmar {

// The URL of an endpoint path under the configuration's scheme, host, port
// and base path, without query. The port is always written, also the
// scheme's default. The base path and the endpoint path are each dropped when
// empty, trimmed of leading and trailing "/" and joined behind one "/", so
// "/v1", "v1/" and "/v1/" agree; a base path of "/" survives as an empty
// segment ("//models").
QUrl apiURL(const LLMClientConfiguration& configuration, const QString& path);

// Placeholders of a path ("THREAD_ID") and the identifiers that replace them.
using IdentifierReplacements = std::vector<std::pair<QString, QString>>;

// The URL of an endpoint path whose placeholders are replaced, in one pass, by
// identifiers from the vendor. Each identifier becomes one percent-encoded
// segment, so "/", "?" or "%" in it never add a segment or a query; an empty
// identifier, "." or ".." forms no URL (unformableURL()).
QUrl apiURL(const LLMClientConfiguration& configuration, const QString& path,
            const IdentifierReplacements& identifiers);

// What a request asks for when the settings cannot form a URL: a file URL of
// the empty path, which the transport then refuses as an invalid URL.
QUrl unformableURL();

// Builds the URL of one endpoint on demand. Builders hold a copy of the
// configuration and never fail.
class URLBuilder {
public:
    virtual ~URLBuilder() = default;
    virtual QUrl buildURL() const = 0;
};

// An endpoint path with an optional "after" paging item.
class DefaultURLBuilder final : public URLBuilder {
public:
    DefaultURLBuilder(LLMClientConfiguration configuration, QString path,
                      std::optional<QString> after = std::nullopt);
    QUrl buildURL() const override;

private:
    LLMClientConfiguration configuration_;
    QString path_;
    std::optional<QString> after_;
};

// An assistants path whose "ASST_ID" is replaced by the assistant id. Like
// every builder with identifiers, it forms its URL as apiURL() with
// identifiers does.
class AssistantsURLBuilder final : public URLBuilder {
public:
    AssistantsURLBuilder(LLMClientConfiguration configuration, QString path, QString assistantId);
    QUrl buildURL() const override;

private:
    LLMClientConfiguration configuration_;
    QString path_;
    QString assistantId_;
};

// A threads path whose "THREAD_ID" is replaced, with an optional "before" item.
class RunsURLBuilder final : public URLBuilder {
public:
    RunsURLBuilder(LLMClientConfiguration configuration, QString path, QString threadId,
                   std::optional<QString> before = std::nullopt);
    QUrl buildURL() const override;

private:
    LLMClientConfiguration configuration_;
    QString path_;
    QString threadId_;
    std::optional<QString> before_;
};

// A runs path whose "THREAD_ID" and "RUN_ID" are replaced, with an optional
// "before" item.
class RunRetrieveURLBuilder final : public URLBuilder {
public:
    RunRetrieveURLBuilder(LLMClientConfiguration configuration, QString path, QString threadId,
                          QString runId, std::optional<QString> before = std::nullopt);
    QUrl buildURL() const override;

private:
    LLMClientConfiguration configuration_;
    QString path_;
    QString threadId_;
    QString runId_;
    std::optional<QString> before_;
};

} // namespace quillmar
