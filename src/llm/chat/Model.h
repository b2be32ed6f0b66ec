/*
 * Holds the API's model names as shared string constants, with a query that narrows the chat and
 * responses models by endpoint. The constants cover more than the query does: speech, image,
 * embedding and moderation names can be used directly but are in no endpoint list.
 */
#pragma once

#include <QSet>
#include <QString>
#include <vector>

namespace quillmar {

// The model names of the OpenAI API, and which of them each endpoint takes.
struct Model {
    // Endpoints combine as an AND: {chatCompletions, responses} asks for the models that both
    // take, not those that either takes.
    struct Filter {
        enum class Endpoint { chatCompletions, responses };
        // Order and duplicates do not affect the result.
        std::vector<Endpoint> supportedEndpoints;
    };

    // The names accepted by every endpoint of the filter; all known chat and
    // responses models for a filter without endpoints.
    static QSet<QString> allModels(const Filter& filter);

    // Declared here and defined in the source file, so a new name needs a line in both, and an
    // entry in an endpoint list if allModels() should return it.
    static const QString o4_mini;
    static const QString o3;
    static const QString o3_mini;
    static const QString o1;
    static const QString o1_mini;
    static const QString o1_pro;
    static const QString gpt4_5_preview;
    static const QString gpt4_1;
    static const QString gpt4_1_mini;
    static const QString gpt4_1_nano;
    static const QString gpt4_o;
    static const QString gpt_4o_audio_preview;
    static const QString chatgpt_4o_latest;
    static const QString gpt4_o_mini;
    static const QString gpt_4o_mini_audio_preview;
    // The realtime names are in no endpoint list, unlike the audio previews above.
    static const QString gpt_4o_realtime_preview;
    static const QString gpt_4o_mini_realtime_preview;
    static const QString gpt4_turbo;
    static const QString gpt4_0125_preview;
    static const QString gpt4_1106_preview;
    static const QString gpt4;
    static const QString gpt4_0613;
    static const QString gpt4_0314;
    static const QString gpt4_32k;
    static const QString gpt4_32k_0613;
    static const QString gpt4_32k_0314;
    static const QString gpt3_5Turbo;
    static const QString gpt3_5Turbo_0125;
    static const QString gpt3_5Turbo_1106;
    static const QString gpt3_5Turbo_0613;
    static const QString gpt3_5Turbo_0301;
    static const QString gpt3_5Turbo_16k;
    static const QString gpt3_5Turbo_16k_0613;
    static const QString gpt_4o_mini_tts;
    static const QString tts_1;
    static const QString tts_1_hd;
    static const QString whisper_1;
    static const QString gpt_4o_transcribe;
    static const QString gpt_4o_mini_transcribe;
    static const QString dall_e_2;
    static const QString dall_e_3;
    static const QString gpt_image_1;
    static const QString davinci;
    static const QString curie;
    static const QString babbage;
    static const QString ada;
    static const QString textEmbeddingAda;
    static const QString textSearchAda;
    static const QString textSearchBabbageDoc;
    static const QString textSearchBabbageQuery001;
    // The small model; the large one has its own constant below.
    static const QString textEmbedding3;
    static const QString textEmbedding3Large;
    static const QString textModerationStable;
    static const QString textModerationLatest;
    static const QString moderation;
    static const QString gpt_4o_search_preview;
    static const QString gpt_4o_mini_search_preview;
    static const QString computer_use_preview;
};

} // namespace quillmar
