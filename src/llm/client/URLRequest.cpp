/*
 * Header lookup and replacement for requests and responses, both by a linear scan that ignores
 * case, in which the first matching entry decides.
 */
#include "llm/client/URLRequest.h"

namespace quillmar {

namespace {

std::optional<QByteArray> findHeader(const QList<QPair<QByteArray, QByteArray>>& headers,
                                     const QByteArray& name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace

void URLRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            // Only the value changes: the entry keeps its place and its first spelling, so setting
            // content-type after Content-Type leaves the name Content-Type.
            entry.second = value;
            return;
        }
    }
    headers.append({name, value});
}

std::optional<QByteArray> URLRequest::header(const QByteArray& name) const {
    return findHeader(headers, name);
}

std::optional<QByteArray> URLResponse::header(const QByteArray& name) const {
    return findHeader(headers, name);
}

} // namespace quillmar
