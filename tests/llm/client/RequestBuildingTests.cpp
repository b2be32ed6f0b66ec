/*
 * Checks, without a network, how addresses, headers and bodies of requests are put together. The
 * address tests compare the builders' output with written-out text; the request tests build a
 * URLRequest from a configuration and read back its method, headers and body. Form bodies are
 * compared byte for byte and also taken apart again by parseForm. Settings that form no address
 * give unformableURL(), which callers must compare against, whereas a body that cannot be encoded
 * makes build() return an error.
 */
#include "TestRecords.h"
#include "llm/client/AssistantsRequest.h"
#include "llm/client/JSONRequest.h"
#include "llm/client/MultipartFormDataRequest.h"
#include "llm/client/URLBuilder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::SampleChunk;
using test::SampleQuery;
using test::SampleUpload;

// Each call gives a fresh copy, so a test can change fields without touching another's settings.
LLMClientConfiguration configuration(const QString& basePath = QStringLiteral("/v1")) {
    LLMClientConfiguration configuration = LLMClientConfiguration::standard(QStringLiteral("sk"));
    configuration.basePath = basePath;
    return configuration;
}

TEST(URLAssembly, JoinsBasePathAndEndpointPath) {
    // The base path gains a leading slash if it lacks one, and one slash joins it to the endpoint:
    // "v1/" with "/models" gives "/v1/models". A base of "/" alone is kept as it is, so its slash
    // stands beside the endpoint's. With both empty the path is "/".
    const struct {
        const char* basePath;
        const char* path;
        const char* url;
    } rows[] = {
        {"/v1", "/models", "https://api.openai.com:443/v1/models"},
        {"v1/", "/models", "https://api.openai.com:443/v1/models"},
        {"/v1/", "models", "https://api.openai.com:443/v1/models"},
        {"v1", "/models", "https://api.openai.com:443/v1/models"},
        {"", "/models", "https://api.openai.com:443/models"},
        {"/", "/models", "https://api.openai.com:443//models"},
        {"", "", "https://api.openai.com:443/"},
        {"/api/v1", "/chat/completions", "https://api.openai.com:443/api/v1/chat/completions"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.basePath);
        // Both ways to an address run over the same rows, so they have to agree with each other as
        // well as with the table.
        EXPECT_EQ(apiURL(configuration(row.basePath), row.path).toString(), row.url);
        EXPECT_EQ(DefaultURLBuilder(configuration(row.basePath), row.path).buildURL().toString(),
                  row.url);
    }
}

TEST(URLAssembly, WritesThePortOfEveryScheme) {
    LLMClientConfiguration local = configuration();
    local.scheme = QStringLiteral("http");
    local.host = QStringLiteral("127.0.0.1");
    // This is the default port of http, and it is written out all the same.
    local.port = 80;
    EXPECT_EQ(apiURL(local, "/models").toString(), "http://127.0.0.1:80/v1/models");
}

TEST(URLAssembly, ReplacesPlaceholdersAndAddsPagingItems) {
    const auto config = configuration();
    const QString base = QStringLiteral("https://api.openai.com:443/v1");
    EXPECT_EQ(AssistantsURLBuilder(config, "/assistants/ASST_ID", "a1").buildURL().toString(),
              base + "/assistants/a1");
    EXPECT_EQ(RunsURLBuilder(config, "/threads/THREAD_ID/messages", "t1").buildURL().toString(),
              base + "/threads/t1/messages");
    // The optional last argument of this builder becomes "before", while that of DefaultURLBuilder
    // below becomes "after".
    EXPECT_EQ(RunsURLBuilder(config, "/threads/THREAD_ID/messages", "t1", QStringLiteral("m9"))
                  .buildURL()
                  .toString(),
              base + "/threads/t1/messages?before=m9");
    // Both placeholders are filled from the template, not one after the other in the growing
    // result; otherwise the thread "xRUN_ID" below would turn into "xr1".
    EXPECT_EQ(RunRetrieveURLBuilder(config, "/threads/THREAD_ID/runs/RUN_ID", "t1", "r1")
                  .buildURL()
                  .toString(),
              base + "/threads/t1/runs/r1");
    // An identifier that holds a placeholder's text is taken as it is.
    EXPECT_EQ(RunRetrieveURLBuilder(config, "/threads/THREAD_ID/runs/RUN_ID", "xRUN_ID", "r1")
                  .buildURL()
                  .toString(),
              base + "/threads/xRUN_ID/runs/r1");
    EXPECT_EQ(DefaultURLBuilder(config, "/assistants", QStringLiteral("abc")).buildURL().toString(),
              base + "/assistants?after=abc");
    // A null string that is passed still counts as a value and writes an empty item; only leaving
    // the argument out, as in the next check, drops the query.
    EXPECT_EQ(DefaultURLBuilder(config, "/assistants", QString()).buildURL().toString(),
              base + "/assistants?after=");
    EXPECT_EQ(DefaultURLBuilder(config, "/assistants").buildURL().toString(), base + "/assistants");
}

TEST(URLAssembly, EncodesIdentifiersAndPagingValues) {
    const auto config = configuration();
    // Compared fully encoded, because the default text form of a QUrl may show an escaped space as
    // a plain one.
    const QUrl spaced = AssistantsURLBuilder(config, "/assistants/ASST_ID", "a b").buildURL();
    EXPECT_EQ(spaced.toString(QUrl::FullyEncoded),
              "https://api.openai.com:443/v1/assistants/a%20b");
    // Each identifier is one segment: "/", "?" and "#" add no segment or query.
    const QUrl slashed = AssistantsURLBuilder(config, "/assistants/ASST_ID", "a/b?c#d").buildURL();
    EXPECT_EQ(slashed.toString(QUrl::FullyEncoded),
              "https://api.openai.com:443/v1/assistants/a%2Fb%3Fc%23d");
    // Identifiers that would name another path form no URL.
    for (const QString& identifier : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        EXPECT_EQ(AssistantsURLBuilder(config, "/assistants/ASST_ID", identifier).buildURL(),
                  unformableURL());
        // The identifier stands in the second placeholder here, so the rule is shown to hold for
        // more than the first.
        EXPECT_EQ(RunRetrieveURLBuilder(config, "/threads/THREAD_ID/runs/RUN_ID", "t1", identifier)
                      .buildURL(),
                  unformableURL());
    }
    // A percent sign in an identifier is data and is escaped itself: "a%2Fb" becomes "a%252Fb",
    // which decodes back to the same identifier and not to "a/b".
    const QUrl percent = AssistantsURLBuilder(config, "/assistants/ASST_ID", "a%2Fb").buildURL();
    EXPECT_EQ(percent.toString(QUrl::FullyEncoded),
              "https://api.openai.com:443/v1/assistants/a%252Fb");
    // Left bare, "&" would begin another item and "+" could be read as a space, so a paging value
    // has them escaped.
    const QUrl paged =
        DefaultURLBuilder(config, "/assistants", QStringLiteral("a b&c=d+e")).buildURL();
    EXPECT_EQ(paged.query(QUrl::FullyEncoded), "after=a%20b%26c%3Dd%2Be");
    // A placeholder inside the base path is replaced as well.
    EXPECT_EQ(AssistantsURLBuilder(configuration("/ASST_ID"), "/x", "a1").buildURL().path(),
              "/a1/x");
}

TEST(URLAssembly, SettingsThatFormNoURLGiveTheEmptyFileURL) {
    // Each case starts again from good settings, so that only the one broken field can be the
    // cause.
    LLMClientConfiguration broken = configuration();
    broken.host = QStringLiteral("bad host");
    EXPECT_EQ(apiURL(broken, "/models"), unformableURL());
    EXPECT_EQ(DefaultURLBuilder(broken, "/models").buildURL(), unformableURL());
    broken = configuration();
    broken.scheme = QStringLiteral("ht tp");
    EXPECT_EQ(apiURL(broken, "/models"), unformableURL());
    broken = configuration();
    // Ports end at 65535.
    broken.port = 70000;
    EXPECT_EQ(apiURL(broken, "/models"), unformableURL());
    // A file address cannot be mistaken for one of the API's.
    EXPECT_EQ(unformableURL().scheme(), "file");
}

// Builds a chat request with the body, or without one when it is empty. A failed build is recorded
// as a test failure and gives an empty request, so the caller's own checks still run.
URLRequest buildJSON(const LLMClientConfiguration& config, std::optional<SampleQuery> body,
                     QByteArray method = "POST") {
    const QUrl url = apiURL(config, "/chat/completions");
    auto request = body ? makeJSONRequest<SampleChunk>(*body, url, method)
                        : makeJSONRequest<SampleChunk>(url, method);
    auto built = request.build(config);
    EXPECT_TRUE(built.has_value());
    return built.value_or(URLRequest{});
}

TEST(RequestBuilding, JSONRequestHeadersFollowTheConfiguration) {
    // An absent token or organization writes no header, while an empty one still writes it: the
    // token "" gives "Bearer " with nothing after it. Custom headers replace the standard ones,
    // and names match without regard to case, so "authorization" takes the place of the bearer
    // line.
    const struct {
        const char* name;
        std::optional<QString> token;
        std::optional<QString> organization;
        std::map<QString, QString> custom;
        std::optional<QByteArray> authorization;
        std::optional<QByteArray> organizationHeader;
        QByteArray contentType;
    } rows[] = {
        {"Token", QStringLiteral("sk"), {}, {}, "Bearer sk", {}, "application/json"},
        {"EmptyToken", QString(""), {}, {}, "Bearer ", {}, "application/json"},
        {"NoToken", {}, {}, {}, {}, {}, "application/json"},
        {"Organization", {}, QStringLiteral("org"), {}, {}, "org", "application/json"},
        {"EmptyOrganization", {}, QString(""), {}, {}, "", "application/json"},
        {"CustomAuthorizationReplacesBearer",
         QStringLiteral("sk"),
         {},
         {{"authorization", "Key k"}},
         "Key k",
         {},
         "application/json"},
        {"CustomContentType", {}, {}, {{"Content-Type", "text/plain"}}, {}, {}, "text/plain"},
    };
    for (const auto& row : rows) {
        // Names the row in a failure message, since all rows share the same checks.
        SCOPED_TRACE(row.name);
        LLMClientConfiguration config = configuration();
        config.token = row.token;
        config.organizationIdentifier = row.organization;
        config.customHeaders = row.custom;
        config.timeoutInterval = 12.5;
        const URLRequest request = buildJSON(config, SampleQuery{"m", {}, {}});
        EXPECT_EQ(request.header("Authorization"), row.authorization);
        EXPECT_EQ(request.header("OpenAI-Organization"), row.organizationHeader);
        EXPECT_EQ(request.header("Content-Type"), row.contentType);
        // A plain JSON request has no beta header; AssistantsRequest, tested further down, adds
        // it.
        EXPECT_EQ(request.header("OpenAI-Beta"), std::nullopt);
        EXPECT_EQ(request.timeoutInterval, 12.5);
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.url.toString(), "https://api.openai.com:443/v1/chat/completions");
    }
}

TEST(RequestBuilding, JSONRequestCarriesItsBodyOrNone) {
    const URLRequest get = buildJSON(configuration(), std::nullopt, "GET");
    EXPECT_EQ(get.method, "GET");
    // No body means an absent one, not an empty one, though the content type is announced all the
    // same.
    EXPECT_EQ(get.body, std::nullopt);
    EXPECT_EQ(get.header("Content-Type"), "application/json");

    const URLRequest post = buildJSON(configuration(), SampleQuery{"gpt", true, 0.2});
    ASSERT_TRUE(post.body);
    // Compared as parsed objects, so the order of the keys does not matter.
    EXPECT_EQ(QJsonDocument::fromJson(*post.body).object(),
              (QJsonObject{{"model", "gpt"}, {"stream", true}, {"temperature", 0.2}}));
}

TEST(RequestBuilding, BodyThatCannotBeEncodedFailsTheBuild) {
    // Making the request succeeds even with NaN in the body; the error shows only in build().
    const auto request = makeJSONRequest<SampleChunk>(SampleQuery{"m", {}, std::nan("")},
                                                      apiURL(configuration(), "/x"), "POST");
    const auto built = request.build(configuration());
    ASSERT_FALSE(built);
    EXPECT_NE(built.error().as<wire::EncodingError>(), nullptr);
}

// One part of a form: its header lines without their line ends, and the raw bytes of its content.
struct FormPart {
    QList<QByteArray> headers;
    QByteArray content;
};

// Reads a form-data body back by its boundary; fails the test on bytes
// that do not follow the format.
std::vector<FormPart> parseForm(const QByteArray& body, const QByteArray& boundary) {
    std::vector<FormPart> parts;
    const QByteArray delimiter = "--" + boundary;
    // Counted as a failure without stopping, as a function that returns a value cannot use the
    // ASSERT macros.
    EXPECT_TRUE(body.endsWith(delimiter + "--\r\n"));
    qsizetype at = 0;
    // Runs while a delimiter is followed by a line end. The closing one has "--" in that place and
    // so ends the loop.
    while (body.sliced(at).startsWith(delimiter + "\r\n")) {
        at += delimiter.size() + 2;
        FormPart part;
        // Takes one header line per turn. A line end found right at the current position is the
        // blank line after the headers, which stops the loop.
        for (qsizetype end; (end = body.indexOf("\r\n", at)) != at; at = end + 2)
            part.headers.append(body.sliced(at, end - at));
        at += 2;
        // Content ends only at a line end followed by the delimiter, so line ends inside it
        // survive. For the bytes 00 01 CR LF, then CR LF and "--B", the search passes over the
        // first CR LF and keeps all four bytes.
        const qsizetype next = body.indexOf("\r\n" + delimiter, at);
        part.content = body.sliced(at, next - at);
        // Skips the line end that belongs to the delimiter and leaves the position on its first
        // dash, where the loop's condition looks.
        at = next + 2;
        parts.push_back(part);
    }
    // What remains has to be the closing line exactly, which catches stray bytes between the last
    // part and the end.
    EXPECT_EQ(body.sliced(at), delimiter + "--\r\n");
    return parts;
}

TEST(MultipartFormData, WritesEveryEntryByteForByte) {
    // Nine entries go in and six parts come out: a file without a name or without data and a text
    // without a value are left out entirely. The file's bytes are given with their length because
    // they begin with a zero byte, which would end a plain C string.
    const QByteArray body =
        MultipartFormDataBodyBuilder(
            "B",
            {MultipartFormDataEntry::file("file", QStringLiteral("a.mp3"),
                                          QByteArray("\x00\x01\r\n", 4), "audio/mpeg"),
             MultipartFormDataEntry::file("skipped", std::nullopt, QByteArray("x"), "text/plain"),
             MultipartFormDataEntry::file("skipped", QStringLiteral("n"), std::nullopt,
                                          "text/plain"),
             MultipartFormDataEntry::string("model", QStringLiteral("whisper-1")),
             MultipartFormDataEntry::string("absent", std::nullopt),
             MultipartFormDataEntry::string("temperature", 0.2),
             MultipartFormDataEntry::string("one", 1.0),
             MultipartFormDataEntry::string("n", qint64(3)),
             MultipartFormDataEntry::string("stream", true)})
            .buildBody();
    // The file's own CR LF is followed by the one that closes the part, so both appear. The double
    // 1.0 keeps its decimal place, while the integer 3 has none.
    const QByteArray expected =
        "--B\r\n"
        "Content-Disposition: form-data; name=\"file\"; filename=\"a.mp3\"\r\n"
        "Content-Type: audio/mpeg\r\n\r\n" +
        QByteArray("\x00\x01\r\n", 4) +
        "\r\n"
        "--B\r\n"
        "Content-Disposition: form-data; name=\"model\"\r\n\r\n"
        "whisper-1\r\n"
        "--B\r\n"
        "Content-Disposition: form-data; name=\"temperature\"\r\n\r\n"
        "0.2\r\n"
        "--B\r\n"
        "Content-Disposition: form-data; name=\"one\"\r\n\r\n"
        "1.0\r\n"
        "--B\r\n"
        "Content-Disposition: form-data; name=\"n\"\r\n\r\n"
        "3\r\n"
        "--B\r\n"
        "Content-Disposition: form-data; name=\"stream\"\r\n\r\n"
        "true\r\n"
        "--B--\r\n";
    EXPECT_EQ(body, expected);

    const auto parts = parseForm(body, "B");
    ASSERT_EQ(parts.size(), 6u);
    // A file part has a disposition and a content type.
    EXPECT_EQ(parts[0].headers.size(), 2);
    EXPECT_EQ(parts[0].content, QByteArray("\x00\x01\r\n", 4));
    EXPECT_EQ(parts[1].content, "whisper-1");
    EXPECT_EQ(parts[5].content, "true");
}

TEST(MultipartFormData, EmptyBodyIsTheClosingLineOnly) {
    // Without entries there is no opening delimiter, just the closing one with its line end.
    EXPECT_EQ(MultipartFormDataBodyBuilder("B", {}).buildBody(), "--B--\r\n");
    EXPECT_EQ(MultipartFormDataBodyBuilder::valueText(false), "false");
    EXPECT_EQ(MultipartFormDataBodyBuilder::valueText(-0.5), "-0.5");
    // A whole double keeps ".0" and is written without an exponent.
    EXPECT_EQ(MultipartFormDataBodyBuilder::valueText(100000.0), "100000.0");
}

TEST(MultipartFormData, RequestAnnouncesTheBoundaryOfItsBodyAndDrawsANewOne) {
    auto upload = std::make_shared<SampleUpload>();
    upload->entries = {MultipartFormDataEntry::string("purpose", QStringLiteral("assistants"))};
    LLMClientConfiguration config = configuration();
    config.organizationIdentifier = QStringLiteral("org");
    const MultipartFormDataRequest<SampleChunk> request(upload, apiURL(config, "/files"), "POST");
    // The same request is built twice to show that the boundary is drawn in build() and not when
    // the request is made.
    const URLRequest first = request.build(config).value();
    const URLRequest second = request.build(config).value();
    const QByteArray contentType = first.header("Content-Type").value();
    ASSERT_TRUE(contentType.startsWith("multipart/form-data; boundary="));
    // The prefix checked above is 30 characters long: 19 for the type, 2 for the separator and 9
    // for "boundary=".
    const QByteArray boundary = contentType.sliced(30);
    EXPECT_EQ(boundary.size(), 36);
    EXPECT_EQ(boundary, boundary.toUpper());
    // Encoding the upload again with the announced boundary has to give the same bytes; a receiver
    // could not split the body if header and body disagreed.
    EXPECT_EQ(*first.body, upload->encode(QString::fromLatin1(boundary)));
    EXPECT_EQ(parseForm(*first.body, boundary).size(), 1u);
    EXPECT_NE(second.header("Content-Type"), contentType);
    EXPECT_EQ(first.header("Authorization"), "Bearer sk");
    EXPECT_EQ(first.header("OpenAI-Organization"), "org");
}

TEST(AssistantsRequest, AddsTheBetaHeaderUnlessACustomOneIsWrittenExactly) {
    const auto builder = std::make_shared<DefaultURLBuilder>(configuration(), "/assistants");
    // The empty optional stands for a request without a body.
    const AssistantsRequest<SampleChunk> request(builder, std::optional<JSONBody>(), "GET");
    LLMClientConfiguration config = configuration();
    EXPECT_EQ(request.build(config).value().header("OpenAI-Beta"), "assistants=v2");
    config.customHeaders = {{"OpenAI-Beta", "assistants=v1"}};
    // A custom value takes the place of the standard one and is not joined to it.
    EXPECT_EQ(request.build(config).value().header("OpenAI-Beta"), "assistants=v1");
    // The address comes from the builder, which was given its own configuration; custom headers
    // passed to build() leave it unchanged.
    EXPECT_EQ(request.build(config).value().url.toString(),
              "https://api.openai.com:443/v1/assistants");
}

TEST(AssistantsRequest, SendsAFormBodyWithPost) {
    auto upload = std::make_shared<SampleUpload>();
    const auto builder = std::make_shared<DefaultURLBuilder>(configuration(), "/files");
    // GET is asked for on purpose: a form body overrides the method, and the request goes out as
    // POST.
    const AssistantsRequest<SampleChunk> request(
        builder, std::shared_ptr<const MultipartFormDataBodyEncodable>(upload), "GET");
    const URLRequest built = request.build(configuration()).value();
    EXPECT_EQ(built.method, "POST");
    EXPECT_TRUE(built.header("Content-Type")->startsWith("multipart/form-data; boundary="));
    EXPECT_EQ(built.header("OpenAI-Beta"), "assistants=v2");
}

} // namespace
} // namespace quillmar
