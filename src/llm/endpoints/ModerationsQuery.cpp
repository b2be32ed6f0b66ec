/*
 * Maps moderation requests and verdicts to JSON and lists a verdict's categories as pairs of key
 * and value. The same eleven positions run through the member table, the key names and the field
 * list, and templates let the flags and the scores share them. categoryPairs joins members and
 * keys by index, while the codecs take their pairs from categoryFields. Adding a category means
 * extending all three lists in the same order, along with both records and the array sizes of 11.
 */
#include "llm/endpoints/ModerationsQuery.h"

#include "llm/wire/Declare.h"

namespace quillmar {

using namespace wire;

using Moderation = ModerationsResult::Moderation;

namespace {

// One table serves the keys, the codecs and the pairs of both records.
template <class Record> constexpr auto categoryMembers() {
    // std::array deduces a single element type, which works because a record's members share one:
    // bool in Categories, double in CategoryScores.
    return std::array{&Record::harassment,
                      &Record::harassmentThreatening,
                      &Record::hate,
                      &Record::hateThreatening,
                      &Record::selfHarm,
                      &Record::selfHarmIntent,
                      &Record::selfHarmInstructions,
                      &Record::sexual,
                      &Record::sexualMinors,
                      &Record::violence,
                      &Record::violenceGraphic};
}

template <class Record, class Value>
std::array<std::pair<QString, Value>, 11> categoryPairs(const Record& record) {
    std::array<std::pair<QString, Value>, 11> pairs;
    const auto members = categoryMembers<Record>();
    // Position i must mean the same category in both tables: i = 3 joins "hate/threatening" with
    // hateThreatening.
    for (size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {Moderation::categoryKeys()[i], record.*members[i]};
    return pairs;
}

// The category keys in field order, slashes and hyphens as the vendor
// writes them.
constexpr std::array<const char*, 11> categoryKeyNames{
    "harassment",       "harassment/threatening", "hate",   "hate/threatening", "self-harm",
    "self-harm/intent", "self-harm/instructions", "sexual", "sexual/minors",    "violence",
    "violence/graphic"};

// The member pointer is a template argument of field and has to be a compile-time constant, so the
// fields are written out one by one; a plain loop over the indices could not supply it.
template <class R> std::vector<Field> categoryFields() {
    const auto& k = categoryKeyNames;
    return {field<&R::harassment>(k[0]),
            field<&R::harassmentThreatening>(k[1]),
            field<&R::hate>(k[2]),
            field<&R::hateThreatening>(k[3]),
            field<&R::selfHarm>(k[4]),
            field<&R::selfHarmIntent>(k[5]),
            field<&R::selfHarmInstructions>(k[6]),
            field<&R::sexual>(k[7]),
            field<&R::sexualMinors>(k[8]),
            field<&R::violence>(k[9]),
            field<&R::violenceGraphic>(k[10])};
}

} // namespace

const Codec& ModerationsQuery::wireCodec() {
    static const RecordCodec codec("ModerationsQuery", {field<&ModerationsQuery::input>("input"),
                                                        field<&ModerationsQuery::model>("model")});
    return codec;
}

const std::array<QString, 11>& Moderation::categoryKeys() {
    // Converted to QString once, on the first call; later calls, including those from
    // categoryPairs, return the same array.
    static const std::array<QString, 11> keys = [] {
        std::array<QString, 11> texts;
        for (size_t i = 0; i < texts.size(); ++i)
            texts[i] = QString::fromLatin1(categoryKeyNames[i]);
        return texts;
    }();
    return keys;
}

std::array<std::pair<QString, bool>, 11> Moderation::Categories::pairs() const {
    // Value appears only in the return type of categoryPairs, so it cannot be deduced and is named
    // here.
    return categoryPairs<Categories, bool>(*this);
}

std::array<std::pair<QString, double>, 11> Moderation::CategoryScores::pairs() const {
    return categoryPairs<CategoryScores, double>(*this);
}

const Codec& Moderation::Categories::wireCodec() {
    static const RecordCodec codec("Categories", categoryFields<Categories>());
    return codec;
}

const Codec& Moderation::CategoryScores::wireCodec() {
    static const RecordCodec codec("CategoryScores", categoryFields<CategoryScores>());
    return codec;
}

const Codec& Moderation::wireCodec() {
    static const RecordCodec codec("Moderation",
                                   {field<&Moderation::categories>("categories"),
                                    field<&Moderation::categoryScores>("category_scores"),
                                    field<&Moderation::flagged>("flagged")});
    return codec;
}

const Codec& ModerationsResult::wireCodec() {
    using R = ModerationsResult;
    static const RecordCodec codec(
        "ModerationsResult",
        {field<&R::id>("id"), field<&R::model>("model"), field<&R::results>("results")});
    return codec;
}

} // namespace quillmar
