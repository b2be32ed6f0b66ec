/*
 * Checks, without a network, how the bytes of a response become a typed record or a typed error.
 * Bodies go straight into decodeErrorResponse, wire::decode or decodeAPIResponse, and the tests
 * then look inside the outcome by asking the error for a concrete type with as<T>(). The other
 * tests cover the sentences that client errors show to a person and the order in which a list of
 * middlewares transforms a response. SampleChunk plays the result type, with two plain members and
 * an optional one.
 */
#include "TestRecords.h"
#include "llm/client/ResponseDecoding.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::SampleChunk;

// The rows pin how strict recognition is. The object form needs a type and a message made of
// strings only, and its code may be a string or null but not a number. The array form takes a
// numeric code, needs a status, and lets its first element supply the message.
TEST(APIErrors, RecognisesErrorBodiesOfBothForms) {
    const struct {
        const char* name;
        QByteArray body;
        // Empty: no error body.
        QString description;
    } rows[] = {
        {"MessageAndType", R"({"error":{"message":"m","type":"t"}})", "m"},
        {"MessageLinesJoined", R"({"error":{"message":["a","b"],"type":"t"}})", "a\nb"},
        {"NullParamAndCode", R"({"error":{"message":"m","type":"t","param":null,"code":null}})",
         "m"},
        {"GeminiFirstOfTwo",
         R"([{"error":{"code":400,"message":"first","status":"S"}},{"error":{"code":1,"message":"second","status":"S"}}])",
         "first"},
        {"NumericCodeIsNotAnErrorBody", R"({"error":{"message":"m","type":"t","code":400}})", ""},
        {"MissingTypeIsNotAnErrorBody", R"({"error":{"message":"m"}})", ""},
        {"NumericMessageIsNotAnErrorBody", R"({"error":{"message":1,"type":"t"}})", ""},
        {"MixedMessageArrayIsNotAnErrorBody", R"({"error":{"message":["a",1],"type":"t"}})", ""},
        {"EmptyGeminiArray", "[]", ""},
        {"GeminiWithoutStatus", R"([{"error":{"code":400,"message":"m"}}])", ""},
        {"NotJson", "<html>502</html>", ""},
    };
    for (const auto& row : rows) {
        // The checks below are shared by the rows, so a failure is only traceable to its row
        // through this name.
        SCOPED_TRACE(row.name);
        const auto error = decodeErrorResponse(row.body);
        if (row.description.isEmpty()) {
            EXPECT_FALSE(error.has_value());
        } else {
            // Stops the test here when nothing was recognised, since the next line dereferences
            // the optional.
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->localizedDescription(), row.description);
        }
    }
    // An empty message list still makes an error body, with an empty message. It cannot be a row
    // of the table, where an empty description means that no error is expected.
    const auto empty = decodeErrorResponse(R"({"error":{"message":[],"type":"t"}})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->as<APIErrorResponse>()->error.message, "");
    // The unknown key "extra" does not prevent recognition, while param and code are carried into
    // the record.
    const auto full = decodeErrorResponse(
        R"({"error":{"message":"m","type":"t","param":"p","code":"c","extra":1}})");
    EXPECT_EQ(*full->as<APIErrorResponse>(),
              (APIErrorResponse{APIError{"m", "t", QStringLiteral("p"), QStringLiteral("c")}}));
}

TEST(APIErrors, MessageOfAnotherKindFailsAsATypeMismatchAtMessage) {
    // A message may be a string or a list of strings, so an object fits neither form. The failure
    // must name both accepted forms and the member where decoding stopped.
    const auto decoded = wire::decode<APIError>(R"({"message":{},"type":"t"})");
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().kind, wire::DecodingError::Kind::TypeMismatch);
    EXPECT_EQ(decoded.error().debugDescription, "message: expected String or [String]");
    EXPECT_EQ(decoded.error().pathText(), "message");
}

// What a person reads of each error of the client is a sentence, never the
// name of a case or the description of a response object.
TEST(APIErrors, ClientErrorsDescribeThemselvesInSentences) {
    // Only the StatusError row uses this response; nothing is sent to its address.
    URLResponse response;
    response.url = QUrl("http://127.0.0.1:1/v1/x");
    response.statusCode = 503;
    using ParsingError = ServerSentEventsStreamParser::ParsingError;
    const struct {
        const char* name;
        // Each row converts its own concrete error type to ClientError, which lets one table hold
        // them side by side.
        ClientError error;
        QString description;
    } rows[] = {
        {"StatusError", LLMClientError::statusError(response, 503),
         "The server reported an error (HTTP status 503)."},
        {"EmptyData", LLMClientError::emptyData(), "The server sent no answer."},
        {"UnknownContent", StreamingError{}, "The server sent a streamed event that is not text."},
        {"FieldName", ParsingError{ParsingError::Kind::DecodingFieldNameFailed, {}, {}},
         "The server sent a streamed event whose field name is not UTF-8 text."},
        {"FieldValue", ParsingError{ParsingError::Kind::DecodingFieldValueFailed, {}, {}},
         "The server sent a streamed event whose event or id is not UTF-8 text."},
        {"UnhandledEvent", UnhandledStreamEventTypeError{"ping"},
         "The server sent a streamed event of the unknown type “ping”."},
        {"UnknownResponseEvent", UnknownResponseEventTypeError{"message"},
         "The server sent a response event of the unknown type “message”."},
        {"CreateResponse", CreateResponseError{},
         "The response request was not made as a streamed request."},
        {"Cancelled", TransportError{TransportError::Kind::Cancelled, {}},
         "The request was cancelled."},
        {"InvalidURL", TransportError{TransportError::Kind::InvalidURL, "ftp://x"},
         "The server address is not an http or https address."},
        {"RecordsOwnDecodingError",
         wire::DecodingError{wire::DecodingError::Kind::Custom,
                             {},
                             "ResponseStreamEventDecodingError",
                             {},
                             "unknownEvent",
                             {}},
         "The data couldn’t be read because it isn’t in the correct format."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // In the last row the error carries the names "ResponseStreamEventDecodingError" and
        // "unknownEvent", and the text shown must be the general sentence without either of them.
        EXPECT_EQ(row.error.localizedDescription(), row.description);
    }
    // A time-out also ends a request early, but only a cancel may count as cancelled; callers
    // could otherwise mistake a failure for the user's own choice.
    EXPECT_TRUE(ClientError(TransportError{TransportError::Kind::Cancelled, {}}).isCancelled());
    EXPECT_FALSE(ClientError(TransportError{TransportError::Kind::TimedOut, {}}).isCancelled());
}

TEST(ResponseDecoding, DecodesTheResultBeforeLookingForAnErrorBody) {
    // This body fits both readings: id and object make a complete SampleChunk, and the error
    // member is a valid error body. The result wins.
    const auto both = decodeAPIResponse<SampleChunk>(
        R"({"id":"a","object":"o","error":{"message":"m","type":"t"}})", {});
    ASSERT_TRUE(both);
    EXPECT_EQ(both->id, "a");

    // Without id and object the result cannot be decoded, so the same error member is now what the
    // caller gets.
    const auto error =
        decodeAPIResponse<SampleChunk>(R"({"error":{"message":"m","type":"t"}})", {});
    ASSERT_FALSE(error);
    EXPECT_NE(error.error().as<APIErrorResponse>(), nullptr);

    // An empty array is neither a result nor an error body, so the failure to decode the result is
    // what remains to report.
    const auto emptyArray = decodeAPIResponse<SampleChunk>("[]", {});
    ASSERT_FALSE(emptyArray);
    EXPECT_NE(emptyArray.error().as<wire::DecodingError>(), nullptr);
}

TEST(ResponseDecoding, ForgivesMissingKeysAndNullsOnlyAsTheOptionsSay) {
    const QByteArray missing = R"({"id":"a"})";
    const QByteArray null = R"({"id":"a","object":null})";
    wire::ParsingOptions keys{wire::ParsingOptions::fillRequiredFieldIfKeyNotFound};
    wire::ParsingOptions values{wire::ParsingOptions::fillRequiredFieldIfValueNotFound};
    // The options are bits of rawValue, so joining the two values with a bitwise or forgives both
    // cases.
    wire::ParsingOptions relaxed{keys.rawValue | values.rawValue};

    EXPECT_EQ(decodeAPIResponse<SampleChunk>(missing, {}).error().as<wire::DecodingError>()->kind,
              wire::DecodingError::Kind::KeyNotFound);
    // An absent key and a null value are forgiven separately: the key option accepts the body
    // without "object" but still rejects "object":null, which needs the value option.
    EXPECT_TRUE(decodeAPIResponse<SampleChunk>(missing, keys));
    EXPECT_FALSE(decodeAPIResponse<SampleChunk>(null, keys));
    EXPECT_TRUE(decodeAPIResponse<SampleChunk>(null, values));
    EXPECT_TRUE(decodeAPIResponse<SampleChunk>(null, relaxed));
    // Even both options together do not forgive a value of the wrong kind, here the number 1 for
    // the string id.
    EXPECT_FALSE(decodeAPIResponse<SampleChunk>(R"({"id":1,"object":"o"})", relaxed));
}

TEST(ResponseDecoding, MiddlewaresSeeResponsesInListOrder) {
    // Leaves a mark at the end of the body, so the final bytes show which middlewares ran and in
    // what order.
    struct Append final : LLMClientMiddleware {
        explicit Append(QByteArray suffix)
            : suffix(std::move(suffix)) {}
        std::pair<std::optional<URLResponse>, std::optional<QByteArray>>
        intercept(std::optional<URLResponse> response, const URLRequest&,
                  std::optional<QByteArray> data) const override {
            // A missing body is treated as empty here, so the result always holds a value.
            return {response, data.value_or(QByteArray()) + suffix};
        }
        QByteArray suffix;
    };
    // Overrides nothing and so shows what the base class does by default.
    struct Untouched final : LLMClientMiddleware {};
    const LLMClientMiddlewares middlewares{std::make_shared<Append>("1"),
                                           std::make_shared<Untouched>(),
                                           std::make_shared<Append>("2")};
    // The body goes from "x" to "x1", passes the second middleware unchanged and ends as "x12";
    // the reverse order would give "x21".
    EXPECT_EQ(interceptResponse(middlewares, std::nullopt, URLRequest{}, QByteArray("x")), "x12");
    // With no middlewares a missing body stays missing and does not turn into an empty one.
    EXPECT_EQ(interceptResponse({}, std::nullopt, URLRequest{}, std::nullopt), std::nullopt);
    const Untouched untouched;
    URLRequest request;
    request.setHeader("A", "1");
    EXPECT_EQ(untouched.intercept(request), request);
    EXPECT_EQ(untouched.interceptStreamingData(request, "d"), "d");
}

} // namespace
} // namespace quillmar
