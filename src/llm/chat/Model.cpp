/*
 * Defines the model name strings and answers which of them the chat completions and responses
 * endpoints take. Two private lists, one per endpoint, hold the names, and allModels() turns them
 * into sets and combines them. The lists are copied from the constants at the first call, so that
 * call has to come after the constants are initialized, not from the static initializer of another
 * source file. A constant is returned by allModels() only if it is in at least one list; defining
 * it is not enough.
 */
#include "llm/chat/Model.h"

namespace quillmar {

// clang-format off
const QString Model::o4_mini = QStringLiteral("o4-mini");
// The string is the name the API knows; the member name only approximates it, with dots and dashes
// dropped or turned into underscores.
const QString Model::o3 = QStringLiteral("o3");
const QString Model::o3_mini = QStringLiteral("o3-mini");
const QString Model::o1 = QStringLiteral("o1");
const QString Model::o1_mini = QStringLiteral("o1-mini");
const QString Model::o1_pro = QStringLiteral("o1-pro");
// Defined but in neither endpoint list, so allModels() never returns it; the same holds for
// o1_mini above.
const QString Model::gpt4_5_preview = QStringLiteral("gpt-4.5-preview");
const QString Model::gpt4_1 = QStringLiteral("gpt-4.1");
const QString Model::gpt4_1_mini = QStringLiteral("gpt-4.1-mini");
const QString Model::gpt4_1_nano = QStringLiteral("gpt-4.1-nano");
const QString Model::gpt4_o = QStringLiteral("gpt-4o");
const QString Model::gpt_4o_audio_preview = QStringLiteral("gpt-4o-audio-preview");
const QString Model::chatgpt_4o_latest = QStringLiteral("chatgpt-4o-latest");
const QString Model::gpt4_o_mini = QStringLiteral("gpt-4o-mini");
const QString Model::gpt_4o_mini_audio_preview = QStringLiteral("gpt-4o-mini-audio-preview");
const QString Model::gpt_4o_realtime_preview = QStringLiteral("gpt-4o-realtime-preview");
const QString Model::gpt_4o_mini_realtime_preview = QStringLiteral("gpt-4o-mini-realtime-preview");
const QString Model::gpt4_turbo = QStringLiteral("gpt-4-turbo");
// Dated names are separate entries: allModels() can return "gpt-4" but none of the dated names
// that begin with it.
const QString Model::gpt4_0125_preview = QStringLiteral("gpt-4-0125-preview");
const QString Model::gpt4_1106_preview = QStringLiteral("gpt-4-1106-preview");
const QString Model::gpt4 = QStringLiteral("gpt-4");
const QString Model::gpt4_0613 = QStringLiteral("gpt-4-0613");
const QString Model::gpt4_0314 = QStringLiteral("gpt-4-0314");
const QString Model::gpt4_32k = QStringLiteral("gpt-4-32k");
const QString Model::gpt4_32k_0613 = QStringLiteral("gpt-4-32k-0613");
const QString Model::gpt4_32k_0314 = QStringLiteral("gpt-4-32k-0314");
const QString Model::gpt3_5Turbo = QStringLiteral("gpt-3.5-turbo");
const QString Model::gpt3_5Turbo_0125 = QStringLiteral("gpt-3.5-turbo-0125");
const QString Model::gpt3_5Turbo_1106 = QStringLiteral("gpt-3.5-turbo-1106");
const QString Model::gpt3_5Turbo_0613 = QStringLiteral("gpt-3.5-turbo-0613");
const QString Model::gpt3_5Turbo_0301 = QStringLiteral("gpt-3.5-turbo-0301");
const QString Model::gpt3_5Turbo_16k = QStringLiteral("gpt-3.5-turbo-16k");
const QString Model::gpt3_5Turbo_16k_0613 = QStringLiteral("gpt-3.5-turbo-16k-0613");
const QString Model::gpt_4o_mini_tts = QStringLiteral("gpt-4o-mini-tts");
const QString Model::tts_1 = QStringLiteral("tts-1");
const QString Model::tts_1_hd = QStringLiteral("tts-1-hd");
const QString Model::whisper_1 = QStringLiteral("whisper-1");
const QString Model::gpt_4o_transcribe = QStringLiteral("gpt-4o-transcribe");
const QString Model::gpt_4o_mini_transcribe = QStringLiteral("gpt-4o-mini-transcribe");
const QString Model::dall_e_2 = QStringLiteral("dall-e-2");
const QString Model::dall_e_3 = QStringLiteral("dall-e-3");
const QString Model::gpt_image_1 = QStringLiteral("gpt-image-1");
const QString Model::davinci = QStringLiteral("davinci");
const QString Model::curie = QStringLiteral("curie");
const QString Model::babbage = QStringLiteral("babbage");
const QString Model::ada = QStringLiteral("ada");
// Some member names in the embedding group leave parts of the string out: this one is the 002
// model, and textEmbedding3 below is the small one.
const QString Model::textEmbeddingAda = QStringLiteral("text-embedding-ada-002");
const QString Model::textSearchAda = QStringLiteral("text-search-ada-doc-001");
const QString Model::textSearchBabbageDoc = QStringLiteral("text-search-babbage-doc-001");
const QString Model::textSearchBabbageQuery001 = QStringLiteral("text-search-babbage-query-001");
const QString Model::textEmbedding3 = QStringLiteral("text-embedding-3-small");
const QString Model::textEmbedding3Large = QStringLiteral("text-embedding-3-large");
const QString Model::textModerationStable = QStringLiteral("text-moderation-stable");
const QString Model::textModerationLatest = QStringLiteral("text-moderation-latest");
const QString Model::moderation = QStringLiteral("text-moderation-007");
const QString Model::gpt_4o_search_preview = QStringLiteral("gpt-4o-search-preview");
const QString Model::gpt_4o_mini_search_preview = QStringLiteral("gpt-4o-mini-search-preview");
const QString Model::computer_use_preview = QStringLiteral("computer-use-preview");
// clang-format on

namespace {

// The names the chat completions endpoint accepts.
const QStringList& chatCompletionsModels() {
    // Has 17 names. The two audio and two search previews are here but not in the responses list,
    // so a filter with the responses endpoint drops them.
    static const QStringList names = {Model::o4_mini,
                                      Model::o3,
                                      Model::o3_mini,
                                      Model::o1,
                                      Model::gpt4_1,
                                      Model::gpt4_o,
                                      Model::gpt_4o_audio_preview,
                                      Model::chatgpt_4o_latest,
                                      Model::gpt4_1_mini,
                                      Model::gpt4_1_nano,
                                      Model::gpt4_o_mini,
                                      Model::gpt_4o_mini_audio_preview,
                                      Model::gpt_4o_search_preview,
                                      Model::gpt_4o_mini_search_preview,
                                      Model::gpt4_turbo,
                                      Model::gpt4,
                                      Model::gpt3_5Turbo};
    return names;
}

// The names the responses endpoint accepts.
const QStringList& responsesModels() {
    // Has 15 names, 13 of them shared with the chat list; o1_pro and computer_use_preview are the
    // two found only here.
    static const QStringList names = {Model::o4_mini,
                                      Model::o3,
                                      Model::o3_mini,
                                      Model::o1,
                                      Model::o1_pro,
                                      Model::gpt4_1,
                                      Model::gpt4_o,
                                      Model::chatgpt_4o_latest,
                                      Model::gpt4_1_mini,
                                      Model::gpt4_1_nano,
                                      Model::gpt4_o_mini,
                                      Model::gpt4_turbo,
                                      Model::gpt4,
                                      Model::gpt3_5Turbo,
                                      Model::computer_use_preview};
    return names;
}

} // namespace

// Starts from the union of both lists and intersects once per endpoint in the filter, so an
// endpoint can only remove names. With the lists above, no endpoint gives 17 + 15 - 13 = 19 names,
// chat completions alone gives 17, and both give 13. Repeating an endpoint changes nothing, and
// the returned set has no order to rely on.
QSet<QString> Model::allModels(const Filter& filter) {
    // begin() and end() come from two calls, which works because the function returns a reference
    // to one static list; returning by value would pair iterators of two different lists.
    const QSet<QString> chat(chatCompletionsModels().begin(), chatCompletionsModels().end());
    const QSet<QString> responses(responsesModels().begin(), responsesModels().end());
    // The sum is a new set, so chat and responses stay whole for the loop.
    QSet<QString> models = chat + responses;
    // A value other than chatCompletions counts as responses, so a new Endpoint needs its own
    // branch here and its list in the union.
    for (const Filter::Endpoint endpoint : filter.supportedEndpoints)
        models.intersect(endpoint == Filter::Endpoint::chatCompletions ? chat : responses);
    return models;
}

} // namespace quillmar
