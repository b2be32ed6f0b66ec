/*
 * Turns transcription and translation queries into multipart form bodies, and defines the JSON
 * codecs for the queries, their results and the streamed events. Each encode() lists its parts in
 * order, the audio file first, and leaves the assembly to MultipartFormDataBodyBuilder. The JSON
 * keys of the queries are kept in separate tables, so form and JSON do not follow each other
 * automatically. A streamed event is decoded in two steps, its type by hand and the remaining
 * members through a field table.
 */
#include "llm/endpoints/AudioTranscriptionQuery.h"

#include "llm/endpoints/MultipartFormData.h"
#include "llm/wire/CustomCodec.h"
#include "llm/wire/Declare.h"
#include "llm/wire/Wire.h"

#include <nlohmann/json.hpp>

namespace quillmar {

using namespace wire;

using Entry = MultipartFormDataEntry;
using Query = AudioTranscriptionQuery;

const EnumCodec& wireCodec(Query::FileType) {
    static const auto codec = stringEnum<Query::FileType>(
        "FileType", {"flac", "mp3", "mpga", "mp4", "m4a", "mpeg", "ogg", "wav", "webm"});
    return codec;
}

const EnumCodec& wireCodec(Query::ResponseFormat) {
    // In enumerator order; verboseJson is the one whose text differs from its name.
    static const auto codec = stringEnum<Query::ResponseFormat>(
        "ResponseFormat", {"json", "text", "verbose_json", "srt", "vtt"});
    return codec;
}

const EnumCodec& wireCodec(Query::TimestampGranularities) {
    static const auto codec =
        stringEnum<Query::TimestampGranularities>("TimestampGranularities", {"word", "segment"});
    return codec;
}

const EnumCodec& wireCodec(Query::Include) {
    static const auto codec = stringEnum<Query::Include>("Include", {"logprobs"});
    return codec;
}

namespace {

// Shared by both requests. For wav the part is called file, with the file name speech.wav and the
// type audio/wav; mpga gives speech.mp3 and audio/mp3.
Entry audioFile(const QByteArray& bytes, Query::FileType fileType) {
    const QString extension = Query::fileExtension(fileType);
    return Entry::file(QStringLiteral("file"), QStringLiteral("speech.") + extension, bytes,
                       QStringLiteral("audio/") + extension);
}

// Carries an optional member over into an optional entry value and keeps the difference between
// unset and empty: an unset prompt gives nullopt, an empty one still gives a value.
template <class T> std::optional<Entry::Value> value(const std::optional<T>& field) {
    if (!field)
        return std::nullopt;
    return *field;
}

// Separate from value() because the enumerator must first become its text.
std::optional<Entry::Value> format(std::optional<Query::ResponseFormat> responseFormat) {
    if (!responseFormat)
        return std::nullopt;
    return rawValue(*responseFormat);
}

} // namespace

QString Query::fileExtension(FileType fileType) {
    return fileType == FileType::mpga ? QStringLiteral("mp3") : rawValue(fileType);
}

bool Query::isPlainTextFormat(std::optional<ResponseFormat> format) {
    // An unset format equals none of the three, so it counts as JSON, as do json and verbose_json.
    return format == ResponseFormat::text || format == ResponseFormat::srt ||
           format == ResponseFormat::vtt;
}

QByteArray Query::encode(const QString& boundary) const {
    // Unset members still get an entry, with nullopt as its value, so the order of this list does
    // not depend on what is set. stream is a plain bool and passes a value on every call, false
    // included.
    std::vector<Entry> entries{
        audioFile(file.bytes, fileType),
        Entry::string(QStringLiteral("model"), model),
        Entry::string(QStringLiteral("prompt"), value(prompt)),
        Entry::string(QStringLiteral("temperature"), value(temperature)),
        Entry::string(QStringLiteral("language"), value(language)),
        Entry::string(QStringLiteral("response_format"), format(responseFormat)),
        Entry::string(QStringLiteral("stream"), stream)};
    // The array is sent as repeated parts: word and segment give two entries of the same name, in
    // vector order. An empty vector adds none, and the same holds for include below.
    for (const auto granularity : timestampGranularities)
        entries.push_back(
            Entry::string(QStringLiteral("timestamp_granularities[]"), rawValue(granularity)));
    for (const auto item : include)
        entries.push_back(Entry::string(QStringLiteral("include[]"), rawValue(item)));
    return MultipartFormDataBodyBuilder(boundary, std::move(entries)).buildBody();
}

const Codec& Query::wireCodec() {
    using R = Query;
    // These keys are the camelCase member names, so "responseFormat" here is "response_format" in
    // encode(). A new field has to be added to both places by hand.
    static const RecordCodec codec(
        "AudioTranscriptionQuery",
        {field<&R::file>("file"), field<&R::fileType>("fileType"), field<&R::model>("model"),
         field<&R::responseFormat>("responseFormat"), field<&R::prompt>("prompt"),
         field<&R::temperature>("temperature"), field<&R::language>("language"),
         field<&R::stream>("stream"), field<&R::timestampGranularities>("timestampGranularities"),
         field<&R::include>("include")});
    return codec;
}

// The translation body puts "response_format" before "temperature", the
// reverse of the transcription body.
QByteArray AudioTranslationQuery::encode(const QString& boundary) const {
    // Translation has no repeated members, so the list is fixed and can go straight into the
    // builder.
    return MultipartFormDataBodyBuilder(
               boundary,
               {audioFile(file.bytes, fileType), Entry::string(QStringLiteral("model"), model),
                Entry::string(QStringLiteral("prompt"), value(prompt)),
                Entry::string(QStringLiteral("response_format"), format(responseFormat)),
                Entry::string(QStringLiteral("temperature"), value(temperature))})
        .buildBody();
}

const Codec& AudioTranslationQuery::wireCodec() {
    using R = AudioTranslationQuery;
    static const RecordCodec codec(
        "AudioTranslationQuery",
        {field<&R::file>("file"), field<&R::fileType>("fileType"), field<&R::model>("model"),
         field<&R::responseFormat>("responseFormat"), field<&R::prompt>("prompt"),
         field<&R::temperature>("temperature")});
    return codec;
}

using Result = AudioTranscriptionResult;

const Codec& Result::Word::wireCodec() {
    static const RecordCodec codec(
        "Word",
        {field<&Word::word>("word"), field<&Word::start>("start"), field<&Word::end>("end")});
    return codec;
}

const Codec& Result::Segment::wireCodec() {
    using R = Segment;
    // Unlike the query codecs, this one uses snake_case keys where the member name has several
    // words, such as "avg_logprob" for avgLogprob.
    static const RecordCodec codec(
        "Segment", {field<&R::id>("id"), field<&R::seek>("seek"), field<&R::start>("start"),
                    field<&R::end>("end"), field<&R::text>("text"), field<&R::tokens>("tokens"),
                    field<&R::temperature>("temperature"), field<&R::avgLogprob>("avg_logprob"),
                    field<&R::compressionRatio>("compression_ratio"),
                    field<&R::noSpeechProb>("no_speech_prob")});
    return codec;
}

const Codec& Result::wireCodec() {
    // Apart from text, all members are optional, so a short answer with only "text" and a detailed
    // one with words and segments share this record.
    static const RecordCodec codec(
        "AudioTranscriptionResult",
        {field<&Result::text>("text"), field<&Result::task>("task"),
         field<&Result::language>("language"), field<&Result::duration>("duration"),
         field<&Result::words>("words"), field<&Result::segments>("segments")});
    return codec;
}

using Event = AudioTranscriptionStreamResult;

const EnumCodec& wireCodec(Event::EventType) {
    // Decoding an event does not go through this table: Event::wireCodec() compares the type text
    // itself, so "transcript.text.done" stands in two places that must agree.
    static const auto codec = stringEnum<Event::EventType>(
        "EventType", {"transcript.text.delta", "transcript.text.done"});
    return codec;
}

const Codec& Event::LogProb::wireCodec() {
    static const RecordCodec codec("LogProb", {field<&LogProb::token>("token"),
                                               field<&LogProb::bytes>("bytes"),
                                               field<&LogProb::logprob>("logprob")});
    return codec;
}

namespace {

// Every member but the type, which the event reads by hand.
const RecordCodec& eventPayloadCodec() {
    // Used for decoding only. It does not touch event.type, which has been set by the time this
    // table runs.
    static const RecordCodec codec("AudioTranscriptionStreamResult",
                                   {field<&Event::delta>("delta"), field<&Event::text>("text"),
                                    field<&Event::logprobs>("logprobs")});
    return codec;
}

// The full table, used to encode, compare and hash. A member added to the event must go into both
// tables, or it would be written but not read back.
const RecordCodec& eventRecordCodec() {
    static const RecordCodec codec("AudioTranscriptionStreamResult",
                                   {field<&Event::type>("type"), field<&Event::delta>("delta"),
                                    field<&Event::text>("text"),
                                    field<&Event::logprobs>("logprobs")});
    return codec;
}

// The type text: a missing key or a null gives the empty text where the
// options allow, otherwise the usual keyed error.
bool decodeTypeText(Decoder& decoder, const Json& object, QString& text) {
    const auto options = decoder.parsingOptions();
    const auto member = object.find("type");
    if (member == object.end()) {
        // Success with text untouched; it is empty because the caller passes a fresh QString, and
        // the event then becomes a delta.
        if (options.contains(ParsingOptions::fillRequiredFieldIfKeyNotFound))
            return true;
        return decoder.keyNotFound("type");
    }
    // Entered only once the key is known to exist, so that an error in the value is placed at
    // "type".
    const auto scope = decoder.enterKey("type");
    // A null has its own option, separate from the one for a missing key. Without it the null goes
    // on to decodeValue() like any other value.
    if (member->is_null() && options.contains(ParsingOptions::fillRequiredFieldIfValueNotFound))
        return true;
    return decodeValue(decoder, *member, text);
}

} // namespace

const Codec& Event::wireCodec() {
    static const CustomCodec<Event> codec(
        "AudioTranscriptionStreamResult", Shape::Object,
        {[](Decoder& decoder, const Json& json, Event& event) {
             // Needed before the type is looked up: find() on an array or a number gives end(),
             // which would pass for an object without a "type".
             if (!json.is_object())
                 return decoder.typeMismatch(QStringLiteral("AudioTranscriptionStreamResult"),
                                             json);
             QString type;
             if (!decodeTypeText(decoder, json, type))
                 return false;
             // An unknown text is not an error but reads as delta, and the text itself is not
             // kept: encoding such an event again writes "transcript.text.delta".
             event.type =
                 type == QLatin1String("transcript.text.done") ? EventType::done : EventType::delta;
             // If this fails, event.type has already been overwritten, so the event is meaningful
             // only when the decode returns true.
             return eventPayloadCodec().decode(decoder, json, &event);
         },
         [](Encoder& encoder, const Event& event, Json& json) {
             return eventRecordCodec().encode(encoder, &event, json);
         },
         [](const Event& a, const Event& b) { return eventRecordCodec().equal(&a, &b); },
         [](Hasher& hasher, const Event& event) { eventRecordCodec().hash(hasher, &event); }});
    return codec;
}

const Codec& AudioTranslationResult::wireCodec() {
    static const RecordCodec codec("AudioTranslationResult",
                                   {field<&AudioTranslationResult::text>("text")});
    return codec;
}

} // namespace quillmar
