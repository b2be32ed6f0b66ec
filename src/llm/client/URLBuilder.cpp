/*
 * Forms endpoint URLs from the configuration, a path, identifiers and at most one paging item. The
 * plain apiURL goes from componentsURL straight to canForm, while the overload with identifiers
 * and the four builders share finish, which replaces placeholders, adds the query and checks the
 * result last. Failure at any of these steps comes out as unformableURL(), so callers always get a
 * QUrl and no separate error. The builders only store their arguments and compute the URL anew on
 * each call.
 */
#include "llm/client/URLBuilder.h"

#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

namespace quillmar {

namespace {

// Strips slashes at both ends and keeps inner ones: "/v1/" gives start 1, end 3 and "v1". For "//"
// the first loop runs start up to end, the second does not run, and the result is empty.
QString trimmedOfSlashes(const QString& part) {
    qsizetype start = 0;
    qsizetype end = part.size();
    while (start < end && part[start] == u'/')
        ++start;
    while (end > start && part[end - 1] == u'/')
        --end;
    return part.mid(start, end - start);
}

QUrl componentsURL(const LLMClientConfiguration& configuration, const QString& path) {
    QUrl url;
    url.setScheme(configuration.scheme);
    url.setHost(configuration.host);
    // The cast may not preserve a port outside the range of int, so canForm tests the configured
    // value too.
    url.setPort(int(configuration.port));
    QStringList parts;
    // The emptiness test comes before trimming: a base path of only slashes
    // stays as an empty segment.
    for (const QString& part : {configuration.basePath, path}) {
        if (!part.isEmpty())
            parts.append(trimmedOfSlashes(part));
    }
    // "/v1/" and "/models" give "/v1/models"; two empty parts give "/". DecodedMode takes a "%" in
    // the settings as a literal character, so it is stored encoded as "%25".
    url.setPath(u'/' + parts.join(u'/'), QUrl::DecodedMode);
    return url;
}

// A port QUrl cannot hold, or a scheme or host it rejects (QUrl drops those
// silently), leaves no URL.
bool canForm(const QUrl& url, const LLMClientConfiguration& configuration) {
    // Scheme and host are compared only for emptiness, since QUrl lowercases them and a text
    // comparison would turn down "HTTPS". A scheme or host left empty in the configuration passes
    // this test.
    return url.isValid() && configuration.port >= 0 && configuration.port <= 65535 &&
           url.port() == configuration.port &&
           url.scheme().isEmpty() == configuration.scheme.isEmpty() &&
           url.host().isEmpty() == configuration.host.isEmpty();
}

// The identifier as one path segment, percent-encoded so that "/", "?", "#"
// and "%" stay inside it; none for "", "." and "..", which would name another
// path than the one meant.
std::optional<QString> encodedSegment(const QString& identifier) {
    // Percent-encoding leaves dots as they are, so "." and ".." have to be caught before it.
    if (identifier.isEmpty() || identifier == u"." || identifier == u"..")
        return std::nullopt;
    return QString::fromLatin1(QUrl::toPercentEncoding(identifier));
}

// Replaces every placeholder of the path in one pass, so an identifier that
// itself holds a placeholder's text is taken as it is. False when an
// identifier cannot be a segment.
bool replacePlaceholders(QUrl& url, const IdentifierReplacements& replacements) {
    if (replacements.empty())
        return true;
    // Read in encoded form because the segments put in are already encoded; mixing the two forms
    // would make a "%" ambiguous.
    const QString path = url.path(QUrl::FullyEncoded);
    QString replaced;
    qsizetype position = 0;
    while (position < path.size()) {
        // The first entry in list order wins where several match, and a match need not fill a
        // whole segment. Each placeholder needs some text: an empty one would match everywhere
        // without advancing `position`.
        const auto match =
            std::find_if(replacements.begin(), replacements.end(), [&](const auto& replacement) {
                return QStringView(path).sliced(position).startsWith(replacement.first);
            });
        if (match == replacements.end()) {
            replaced += path[position++];
            continue;
        }
        const auto segment = encodedSegment(match->second);
        if (!segment)
            return false;
        replaced += *segment;
        // Skips the placeholder in the source path only, so inserted text is not scanned. In
        // "/threads/THREAD_ID/runs" the match is at 9, position becomes 18, and the id "a/b"
        // yields "/threads/a%2Fb/runs".
        position += match->first.size();
    }
    // StrictMode keeps the existing escapes; DecodedMode would turn "%2F" into "%252F".
    url.setPath(replaced, QUrl::StrictMode);
    return true;
}

// `pagingName` matters only when `pagingValue` is set, so callers without paging pass an empty
// name. A value that is present but empty still writes the item, as in "after=".
QUrl finish(QUrl url, const LLMClientConfiguration& configuration,
            const IdentifierReplacements& replacements, const QString& pagingName,
            const std::optional<QString>& pagingValue) {
    if (!replacePlaceholders(url, replacements))
        return unformableURL();
    if (pagingValue) {
        // Encoded here, so "&", "=" and "+" in the value stay part of it.
        url.setQuery(pagingName + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(*pagingValue)),
                     QUrl::StrictMode);
    }
    return canForm(url, configuration) ? url : unformableURL();
}

} // namespace

QUrl apiURL(const LLMClientConfiguration& configuration, const QString& path) {
    const QUrl url = componentsURL(configuration, path);
    return canForm(url, configuration) ? url : unformableURL();
}

QUrl apiURL(const LLMClientConfiguration& configuration, const QString& path,
            const IdentifierReplacements& identifiers) {
    return finish(componentsURL(configuration, path), configuration, identifiers, {}, std::nullopt);
}

QUrl unformableURL() {
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    return url;
}

DefaultURLBuilder::DefaultURLBuilder(LLMClientConfiguration configuration, QString path,
                                     std::optional<QString> after)
    : configuration_(std::move(configuration))
    , path_(std::move(path))
    , after_(std::move(after)) {}

// Passes no replacements, so placeholder text in the path stays as it is. An `after_` of "x&y"
// becomes the query "after=x%26y".
QUrl DefaultURLBuilder::buildURL() const {
    return finish(componentsURL(configuration_, path_), configuration_, {}, QStringLiteral("after"),
                  after_);
}

AssistantsURLBuilder::AssistantsURLBuilder(LLMClientConfiguration configuration, QString path,
                                           QString assistantId)
    : configuration_(std::move(configuration))
    , path_(std::move(path))
    , assistantId_(std::move(assistantId)) {}

QUrl AssistantsURLBuilder::buildURL() const {
    return finish(componentsURL(configuration_, path_), configuration_,
                  {{QStringLiteral("ASST_ID"), assistantId_}}, {}, std::nullopt);
}

RunsURLBuilder::RunsURLBuilder(LLMClientConfiguration configuration, QString path, QString threadId,
                               std::optional<QString> before)
    : configuration_(std::move(configuration))
    , path_(std::move(path))
    , threadId_(std::move(threadId))
    , before_(std::move(before)) {}

QUrl RunsURLBuilder::buildURL() const {
    return finish(componentsURL(configuration_, path_), configuration_,
                  {{QStringLiteral("THREAD_ID"), threadId_}}, QStringLiteral("before"), before_);
}

RunRetrieveURLBuilder::RunRetrieveURLBuilder(LLMClientConfiguration configuration, QString path,
                                             QString threadId, QString runId,
                                             std::optional<QString> before)
    : configuration_(std::move(configuration))
    , path_(std::move(path))
    , threadId_(std::move(threadId))
    , runId_(std::move(runId))
    , before_(std::move(before)) {}

// Neither placeholder is a prefix of the other, so their order does not matter. With ids "t1" and
// "r/2" and before "b=1", "/threads/THREAD_ID/runs/RUN_ID" becomes
// "/threads/t1/runs/r%2F2?before=b%3D1".
QUrl RunRetrieveURLBuilder::buildURL() const {
    return finish(componentsURL(configuration_, path_), configuration_,
                  {{QStringLiteral("THREAD_ID"), threadId_}, {QStringLiteral("RUN_ID"), runId_}},
                  QStringLiteral("before"), before_);
}

} // namespace quillmar
