/*
 * Runs the client's endpoint calls against loopback servers with canned answers and checks both
 * directions: the method, target, headers and body that arrive, and the result or error that comes
 * back. A table takes the plain operations through one shared test, and the tests after it look
 * closer at form data, speech, transcripts and event streams. Results come through callbacks, so
 * each test starts a call, waits until the callback has left its mark and only then inspects the
 * request. The callbacks report to variables of the test, which have to stay alive until then.
 */
#include "LocalConfiguration.h"
#include "LoopbackHttpServer.h"
#include "Recorder.h"
#include "llm/client/LLMClient.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <map>

namespace quillmar {
namespace {

using test::localConfiguration;
using test::LoopbackHttpServer;
using test::Recorder;
using test::waitUntil;

// Creating, starting and retrieving a run and submitting tool outputs all decode to a RunResult,
// so one body serves them.
const QByteArray runJson = R"({"id":"r1","thread_id":"t1","status":"queued"})";
const QByteArray imagesJson = R"({"created":1,"data":[{"url":"u"}]})";

// Canned answers by path, without the query.
const std::map<QByteArray, QByteArray>& answers() {
    // The method is not part of the key, so a path shared by two operations needs one body that
    // suits both. The answer for /v1/assistants has has_more for the list and id for the created
    // assistant; the one for the messages of t1 has data for the list and id for the added
    // message.
    static const std::map<QByteArray, QByteArray> bodies{
        {"/v1/images/generations", imagesJson},
        {"/v1/images/edits", imagesJson},
        {"/v1/images/variations", imagesJson},
        {"/v1/embeddings",
         R"({"data":[{"object":"embedding","embedding":[0.5],"index":0}],"model":"m","usage":{"prompt_tokens":1,"total_tokens":1},"object":"list"})"},
        {"/v1/moderations", R"({"id":"modr","model":"m","results":[]})"},
        {"/v1/audio/transcriptions", R"({"text":"heard"})"},
        {"/v1/audio/translations", R"({"text":"translated"})"},
        {"/v1/assistants", R"({"id":"asst_1","has_more":false})"},
        {"/v1/assistants/asst_1", R"({"id":"asst_1"})"},
        {"/v1/threads", R"({"id":"t1"})"},
        {"/v1/threads/runs", runJson},
        {"/v1/threads/t1/runs", runJson},
        {"/v1/threads/t1/runs/r1", runJson},
        {"/v1/threads/t1/runs/r1/steps", R"({"data":[]})"},
        {"/v1/threads/t1/runs/r1/submit_tool_outputs", runJson},
        {"/v1/threads/t1/messages", R"({"data":[],"id":"msg_1"})"},
        {"/v1/files", R"({"id":"file-1"})"},
    };
    return bodies;
}

// Turns /v1/assistants?after=abc into /v1/assistants. Without a question mark indexOf gives -1 and
// the target is returned whole. Rows with a cursor would otherwise miss their canned answer.
QByteArray pathOf(const QByteArray& target) {
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

LoopbackHttpServer cannedServer() {
    // The server is built directly in the caller's variable, so it is not moved while running.
    return LoopbackHttpServer([](const auto& exchange) {
        // A path not in the table is still answered, so a wrong target shows up as an error in the
        // callback and not as a wait that runs out.
        const auto answer = answers().find(pathOf(exchange->request().path));
        if (answer == answers().end())
            exchange->respond(404, "text/plain", "no such path");
        else
            exchange->respond(200, "application/json", answer->second);
    });
}

// A completion that only notes whether a result came.
template <class Result> Completion<Result> note(std::atomic<int>& outcome) {
    // Holds a reference, so outcome has to outlive the answer. It starts at 0 for still waiting
    // and becomes 1 for a result or -1 for an error.
    return [&outcome](ClientResult<Result> result) {
        if (!result)
            ADD_FAILURE() << result.error().localizedDescription().toStdString();
        // Set last, because the waiting test goes on as soon as the value is no longer 0.
        outcome = result ? 1 : -1;
    };
}

// One operation and what the server has to see of it. call starts the operation on the given
// client and lets its outcome go to the given counter; target is the path together with its query
// string.
struct OperationRow {
    const char* name;
    std::function<void(const LLMClient&, std::atomic<int>&)> call;
    QByteArray method;
    QByteArray target;
    // "json", "form" or "none"
    QByteArray body;
    // Whether the OpenAI-Beta header must say assistants=v2. Where this is false the header must
    // be empty. The file upload belongs to the family too.
    bool assistantsFamily;
};

// Sets just the file and the model. The transcript test adds a format and a prompt to it, and the
// stream test uses it as it is.
AudioTranscriptionQuery transcriptionQuery() {
    AudioTranscriptionQuery query;
    query.file = QByteArray("RIFF");
    query.model = QStringLiteral("whisper-1");
    return query;
}

// Operations with an optional cursor have two rows, one with it and one without. The list of
// assistants sends its cursor as after, while run steps and messages send theirs as before.
std::vector<OperationRow> operationRows() {
    const ImagesQuery images{.prompt = QStringLiteral("cat")};
    const ImageEditsQuery edits{{ImagesQuery::InputImage::png("P")}, {}, QStringLiteral("hat")};
    const ImageVariationsQuery variations{QByteArray("I")};
    const EmbeddingsQuery embeddings{{QStringLiteral("text")}, QStringLiteral("m")};
    const AssistantsQuery assistant{QStringLiteral("gpt")};
    const RunToolOutputsQuery outputs{{{QStringLiteral("call"), QStringLiteral("42")}}};
    // The rows are called after this function has returned, so the lambdas that use the queries
    // above capture them by value.
    return {
        {"Images", [=](auto& c, auto& o) { c.images(images, note<ImagesResult>(o)); }, "POST",
         "/v1/images/generations", "json", false},
        {"ImageEdits", [=](auto& c, auto& o) { c.imageEdits(edits, note<ImagesResult>(o)); },
         "POST", "/v1/images/edits", "form", false},
        {"ImageVariations",
         [=](auto& c, auto& o) { c.imageVariations(variations, note<ImagesResult>(o)); }, "POST",
         "/v1/images/variations", "form", false},
        {"Embeddings",
         [=](auto& c, auto& o) { c.embeddings(embeddings, note<EmbeddingsResult>(o)); }, "POST",
         "/v1/embeddings", "json", false},
        {"Moderations",
         [](auto& c, auto& o) {
             c.moderations({QStringLiteral("text")}, note<ModerationsResult>(o));
         },
         "POST", "/v1/moderations", "json", false},
        {"Transcriptions",
         [](auto& c, auto& o) {
             c.audioTranscriptions(transcriptionQuery(), note<AudioTranscriptionResult>(o));
         },
         "POST", "/v1/audio/transcriptions", "form", false},
        {"Translations",
         [](auto& c, auto& o) {
             // The empty braces stand for the file type, which comes between the file and the
             // model.
             c.audioTranslations({QByteArray("RIFF"), {}, QStringLiteral("whisper-1")},
                                 note<AudioTranslationResult>(o));
         },
         "POST", "/v1/audio/translations", "form", false},
        {"AssistantsWithoutCursor",
         [](auto& c, auto& o) { c.assistants(std::nullopt, note<AssistantsResult>(o)); }, "GET",
         "/v1/assistants", "none", true},
        {"AssistantsAfterCursor",
         [](auto& c, auto& o) { c.assistants(QStringLiteral("abc"), note<AssistantsResult>(o)); },
         "GET", "/v1/assistants?after=abc", "none", true},
        {"AssistantCreate",
         [=](auto& c, auto& o) { c.assistantCreate(assistant, note<AssistantResult>(o)); }, "POST",
         "/v1/assistants", "json", true},
        {"AssistantModify",
         [=](auto& c, auto& o) {
             // Sends the same query as AssistantCreate; the id in the path is what makes it a
             // change.
             c.assistantModify(assistant, QStringLiteral("asst_1"), note<AssistantResult>(o));
         },
         "POST", "/v1/assistants/asst_1", "json", true},
        {"Threads", [](auto& c, auto& o) { c.threads({}, note<ThreadsResult>(o)); }, "POST",
         "/v1/threads", "json", true},
        {"ThreadRun",
         [](auto& c, auto& o) {
             c.threadRun({QStringLiteral("asst_1"), {}}, note<RunResult>(o));
         },
         "POST", "/v1/threads/runs", "json", true},
        {"Runs",
         [](auto& c, auto& o) {
             // The thread exists already, so its id goes into the path. ThreadRun above has no
             // thread id to put there.
             c.runs(QStringLiteral("t1"), {QStringLiteral("asst_1")}, note<RunResult>(o));
         },
         "POST", "/v1/threads/t1/runs", "json", true},
        {"RunRetrieve",
         [](auto& c, auto& o) {
             c.runRetrieve(QStringLiteral("t1"), QStringLiteral("r1"), note<RunResult>(o));
         },
         "GET", "/v1/threads/t1/runs/r1", "none", true},
        {"RunStepsWithoutCursor",
         [](auto& c, auto& o) {
             // Without a cursor the question mark must be gone as well, since the target is
             // compared as a whole.
             c.runRetrieveSteps(QStringLiteral("t1"), QStringLiteral("r1"), std::nullopt,
                                note<RunRetrieveStepsResult>(o));
         },
         "GET", "/v1/threads/t1/runs/r1/steps", "none", true},
        {"RunStepsBeforeCursor",
         [](auto& c, auto& o) {
             c.runRetrieveSteps(QStringLiteral("t1"), QStringLiteral("r1"), QStringLiteral("s0"),
                                note<RunRetrieveStepsResult>(o));
         },
         "GET", "/v1/threads/t1/runs/r1/steps?before=s0", "none", true},
        {"SubmitToolOutputs",
         [=](auto& c, auto& o) {
             c.runSubmitToolOutputs(QStringLiteral("t1"), QStringLiteral("r1"), outputs,
                                    note<RunResult>(o));
         },
         "POST", "/v1/threads/t1/runs/r1/submit_tool_outputs", "json", true},
        {"MessagesWithoutCursor",
         [](auto& c, auto& o) {
             c.threadsMessages(QStringLiteral("t1"), std::nullopt, note<ThreadsMessagesResult>(o));
         },
         "GET", "/v1/threads/t1/messages", "none", true},
        {"MessagesBeforeCursor",
         [](auto& c, auto& o) {
             c.threadsMessages(QStringLiteral("t1"), QStringLiteral("m0"),
                               note<ThreadsMessagesResult>(o));
         },
         "GET", "/v1/threads/t1/messages?before=m0", "none", true},
        {"AddMessage",
         [](auto& c, auto& o) {
             // Shares its path with the two message lists above. The method and the JSON body set
             // it apart, and the test checks both.
             c.threadsAddMessage(QStringLiteral("t1"), {chat::Role::user, QStringLiteral("hello")},
                                 note<ThreadAddMessageResult>(o));
         },
         "POST", "/v1/threads/t1/messages", "json", true},
        {"Files",
         [](auto& c, auto& o) {
             // A form like the image and audio uploads, but with the assistants header.
             c.files({QStringLiteral("assistants"), QByteArray("x"), QStringLiteral("a.txt"),
                      QStringLiteral("text/plain")},
                     note<FilesResult>(o));
         },
         "POST", "/v1/files", "form", true},
    };
}

TEST(EndpointOperations, SendEachRequestAndDecodeItsAnswer) {
    LoopbackHttpServer server = cannedServer();
    const LLMClient client(localConfiguration(server));
    // All rows share one server and one client, so requests pile up in the server's list from row
    // to row.
    for (const auto& row : operationRows()) {
        SCOPED_TRACE(row.name);
        std::atomic<int> outcome = 0;
        // Taken before the call, so that a count higher by exactly one shows that the operation
        // sent a single request.
        const size_t before = server.requests().size();
        row.call(client, outcome);
        // Waiting here keeps outcome alive until the callback has written to it, and makes the
        // last recorded request the one of this row.
        ASSERT_TRUE(waitUntil([&] { return outcome != 0; }));
        EXPECT_EQ(outcome, 1);
        ASSERT_EQ(server.requests().size(), before + 1);
        const auto& request = server.requests().back();
        EXPECT_EQ(request.method, row.method);
        EXPECT_EQ(request.path, row.target);
        EXPECT_EQ(request.header("OpenAI-Beta"),
                  row.assistantsFamily ? QByteArray("assistants=v2") : QByteArray());
        const QByteArray contentType = request.header("Content-Type");
        if (row.body == "form") {
            // The test does not know the boundary, so it compares just the text in front of it.
            EXPECT_TRUE(contentType.startsWith("multipart/form-data; boundary="))
                << contentType.constData();
        } else {
            // Requests without a body must name application/json too. Only the empty body tells a
            // "none" row from a "json" row.
            EXPECT_EQ(contentType, "application/json");
            EXPECT_EQ(request.body.isEmpty(), row.body == "none");
        }
    }
}

// The body on the wire is the record's own form data for the boundary that
// the Content-Type header names.
TEST(EndpointOperations, FormDataOnTheWireIsTheQuerysOwnBody) {
    LoopbackHttpServer server = cannedServer();
    const LLMClient client(localConfiguration(server));
    // The content has quotes and ends in the line break that multipart itself uses, so trimmed
    // content or altered line ends would show in the comparison.
    const FilesQuery query{QStringLiteral("fine-tune"), QByteArray("{\"a\":1}\r\n"),
                           QStringLiteral("data.jsonl"), QStringLiteral("application/jsonl")};
    std::atomic<int> outcome = 0;
    client.files(query, note<FilesResult>(outcome));
    ASSERT_TRUE(waitUntil([&] { return outcome != 0; }));
    const auto& request = server.requests().back();
    // The client chooses the boundary, so it is read back from the header by cutting off the fixed
    // text before it.
    const QByteArray boundary =
        request.header("Content-Type").mid(QByteArray("multipart/form-data; boundary=").size());
    // mid gives an empty array when the header is too short, so a missing boundary is noticed
    // here.
    EXPECT_FALSE(boundary.isEmpty());
    // Encoding the query again with that boundary must give the same bytes, which requires that
    // the encoding depend on nothing that changes between two calls.
    EXPECT_EQ(request.body, query.encode(QString::fromLatin1(boundary)));
}

TEST(EndpointOperations, SpeechDeliversAnyBodyAsAudio) {
    LoopbackHttpServer server([](const auto& exchange) {
        // Neither the status 400 nor the error JSON turns this into a failure: the call that does
        // not stream hands over the bytes as they are. The streamed call in the next test behaves
        // differently.
        exchange->respond(400, "application/json", R"({"error":{"message":"bad voice"}})");
    });
    const LLMClient client(localConfiguration(server));
    Recorder<AudioSpeechResult> recorder;
    // What make writes to standard output is caught and dropped. GoogleTest allows one capture at
    // a time, so it has to be ended by GetCapturedStdout before another can start.
    testing::internal::CaptureStdout();
    const auto query = AudioSpeechQuery::make(QStringLiteral("tts-1"), QStringLiteral("Hi"),
                                              AudioSpeechQuery::AudioSpeechVoice::nova);
    testing::internal::GetCapturedStdout();
    client.audioCreateSpeech(query, recorder.onResult());
    ASSERT_TRUE(waitUntil([&] { return !recorder.results().empty(); }));
    ASSERT_TRUE(recorder.results().front());
    EXPECT_EQ(recorder.results().front()->audio.bytes, R"({"error":{"message":"bad voice"}})");
    EXPECT_EQ(server.requests().front().path, "/v1/audio/speech");
    // No speed was given to make, so the 1.0 that arrives is a default, and it is sent rather than
    // left out.
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().front().body).object()["speed"], 1.0);
}

// A streamed speech answer that is an error body is reported as the error,
// never handed on as audio, whatever the status.
TEST(EndpointOperations, StreamedSpeechReportsAnErrorBodyInsteadOfAudio) {
    const QByteArray errorBody = R"({"error":{"message":"no key","type":"invalid_request_error"}})";
    LoopbackHttpServer server([&](const auto& exchange) {
        // The text to be spoken is part of the request body, so each call picks its answer by its
        // input.
        const QByteArray& body = exchange->request().body;
        if (body.contains("fail-401"))
            exchange->respond(401, "application/json", errorBody);
        else if (body.contains("fail-200"))
            exchange->respond(200, "application/json", errorBody);
        else
            exchange->respond(200, "audio/mpeg", "ID3-audio");
    });
    const LLMClient client(localConfiguration(server));
    // Starts a stream and returns without waiting, so the three calls below can be under way
    // together. The recorder is shared because it has to outlive this lambda while results are
    // still to come.
    const auto speak = [&](const char* input) {
        auto recorder = std::make_shared<Recorder<AudioSpeechResult>>();
        client.audioCreateSpeechStream({QStringLiteral("tts-1"), QString::fromLatin1(input)},
                                       recorder->onResult(), recorder->completion());
        return recorder;
    };
    const auto audio = speak("ok");
    const auto errorAsChunk = speak("fail-200");
    const auto errorStatus = speak("fail-401");
    // Failed streams have to complete too, otherwise this wait would run out.
    ASSERT_TRUE(waitUntil([&] {
        return audio->completed() && errorAsChunk->completed() && errorStatus->completed();
    }));
    ASSERT_EQ(audio->results().size(), 1u);
    ASSERT_TRUE(audio->results().front());
    EXPECT_EQ(audio->results().front()->audio.bytes, "ID3-audio");
    for (const auto& failed : {errorAsChunk, errorStatus}) {
        // An error may come as a result or with the completion. Both are collected here, so the
        // comparison below accepts either way but demands that the error be reported exactly once.
        std::vector<QString> errors;
        for (const auto& result : failed->results()) {
            EXPECT_FALSE(result) << "an error body was delivered as audio";
            if (!result)
                errors.push_back(result.error().localizedDescription());
        }
        for (const auto& completion : failed->completions())
            if (completion)
                errors.push_back(completion->localizedDescription());
        EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("no key")});
    }
}

// Transcripts asked for as text, SRT or VTT come back as plain text, which
// becomes the result's text; an error body is still the error.
TEST(EndpointOperations, PlainTextTranscriptsBecomeTheResultText) {
    const QByteArray subtitles = "1\n00:00:00,000 --> 00:00:01,000\nHallo\n";
    LoopbackHttpServer server([&](const auto& exchange) {
        // The prompt is sent in the form, so the word quota asks for the error answer. The second
        // check matches json as the whole value of a form part, between the blank line after the
        // part's headers and the next line break; json inside a longer value does not count.
        if (exchange->request().body.contains("quota"))
            exchange->respond(429, "application/json",
                              R"({"error":{"message":"quota","type":"insufficient_quota"}})");
        else if (exchange->request().body.contains("\r\n\r\njson\r\n"))
            exchange->respond(200, "text/plain", "not json");
        else
            exchange->respond(200, "text/plain", subtitles);
    });
    const LLMClient client(localConfiguration(server));
    using Format = AudioTranscriptionQuery::ResponseFormat;
    // One case, run against both the transcription and the translation endpoint with the same
    // expectation.
    struct Row {
        const char* name;
        std::optional<Format> format;
        QString prompt;
        std::optional<QString> text; // none: fails
    };
    // The first three rows and the last one all get a text/plain answer with status 200. It
    // becomes the text for text, srt and vtt but fails for json, so the format asked for decides
    // and not the answer's content type.
    const Row rows[] = {
        {"Text", Format::text, {}, QString::fromUtf8(subtitles)},
        {"Srt", Format::srt, {}, QString::fromUtf8(subtitles)},
        {"Vtt", Format::vtt, {}, QString::fromUtf8(subtitles)},
        {"ErrorBody", Format::srt, QStringLiteral("quota"), std::nullopt},
        {"JsonFormatNeedsJson", Format::json, {}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AudioTranscriptionQuery query = transcriptionQuery();
        query.responseFormat = row.format;
        query.prompt = row.prompt;
        Recorder<AudioTranscriptionResult> transcription;
        client.audioTranscriptions(query, transcription.onResult());
        // Built from the transcription query and the same row, so the two requests differ in their
        // endpoint and not in their input.
        AudioTranslationQuery translationQuery{query.file, query.fileType, query.model, row.format,
                                               row.prompt};
        Recorder<AudioTranslationResult> translation;
        client.audioTranslations(translationQuery, translation.onResult());
        // Both calls run at once and report to recorders of this loop pass, so both have to be
        // answered before the pass ends.
        ASSERT_TRUE(waitUntil(
            [&] { return !transcription.results().empty() && !translation.results().empty(); }));
        const auto transcript = transcription.results().front();
        const auto translated = translation.results().front();
        // Compares success with expectation first, so a row that should fail but succeeds is
        // noticed even though it has no text to compare.
        EXPECT_EQ(transcript.has_value(), row.text.has_value());
        EXPECT_EQ(translated.has_value(), row.text.has_value());
        // Reading the text of a failed result or of an empty optional would be undefined, so all
        // three are checked.
        if (row.text && transcript && translated) {
            EXPECT_EQ(transcript->text, *row.text);
            EXPECT_EQ(translated->text, *row.text);
        }
    }
}

TEST(EndpointOperations, TranscriptionStreamSendsTheStreamFlagAndReadsEvents) {
    LoopbackHttpServer server([](const auto& exchange) {
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        // The first event is sent alone, the second together with the end mark, so events must be
        // told apart by their blank lines and not by how the data arrives.
        exchange->sendBody("data: {\"type\":\"transcript.text.delta\",\"delta\":\"Hal\"}\n\n");
        exchange->sendBody("data: {\"type\":\"transcript.text.done\",\"text\":\"Hallo\"}\n\n"
                           "data: [DONE]\n\n");
        exchange->close();
    });
    const LLMClient client(localConfiguration(server));
    const AudioTranscriptionQuery query = transcriptionQuery();
    Recorder<AudioTranscriptionStreamResult> recorder;
    client.audioTranscriptionStream(query, recorder.onResult(), recorder.completion());
    ASSERT_TRUE(waitUntil([&] { return recorder.completed(); }));
    // The caller's query stays without the flag, so the one the server sees was added for this
    // request alone.
    EXPECT_FALSE(query.stream);
    // In a form the flag is a part of its own with the text true as its value, not a JSON boolean.
    EXPECT_TRUE(server.requests().front().body.contains("name=\"stream\"\r\n\r\ntrue\r\n"));
    const auto results = recorder.results();
    // Two events give two results; the end mark is not handed on as a third.
    ASSERT_EQ(results.size(), 2u);
    // Rules out errors before the fields of both results are read.
    ASSERT_TRUE(results[0] && results[1]);
    EXPECT_EQ(results[0]->delta, "Hal");
    EXPECT_EQ(results[1]->type, AudioTranscriptionStreamResult::EventType::done);
    EXPECT_EQ(results[1]->text, "Hallo");
}

} // namespace
} // namespace quillmar
