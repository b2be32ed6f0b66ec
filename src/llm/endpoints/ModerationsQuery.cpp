#include "llm/endpoints/ModerationsQuery.h"

#include "llm/wire/Declare.h"

namespace quillmar {

using namespace wire;

using Moderation = ModerationsResult::Moderation;

namespace {

// One table serves the keys, the codecs and the pairs of both records.
template <class Record> constexpr auto categoryMembers() {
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
    for (size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {Moderation::categoryKeys()[i], record.*members[i]};
    return pairs;
}

template <class R> std::vector<Field> categoryFields() {
    return {field<&R::harassment>("harassment"),
            field<&R::harassmentThreatening>("harassment/threatening"),
            field<&R::hate>("hate"),
            field<&R::hateThreatening>("hate/threatening"),
            field<&R::selfHarm>("self-harm"),
            field<&R::selfHarmIntent>("self-harm/intent"),
            field<&R::selfHarmInstructions>("self-harm/instructions"),
            field<&R::sexual>("sexual"),
            field<&R::sexualMinors>("sexual/minors"),
            field<&R::violence>("violence"),
            field<&R::violenceGraphic>("violence/graphic")};
}

} // namespace

const Codec& ModerationsQuery::wireCodec() {
    static const RecordCodec codec("ModerationsQuery", {field<&ModerationsQuery::input>("input"),
                                                        field<&ModerationsQuery::model>("model")});
    return codec;
}

const std::array<QString, 11>& Moderation::categoryKeys() {
    static const std::array<QString, 11> keys{QStringLiteral("harassment"),
                                              QStringLiteral("harassment/threatening"),
                                              QStringLiteral("hate"),
                                              QStringLiteral("hate/threatening"),
                                              QStringLiteral("self-harm"),
                                              QStringLiteral("self-harm/intent"),
                                              QStringLiteral("self-harm/instructions"),
                                              QStringLiteral("sexual"),
                                              QStringLiteral("sexual/minors"),
                                              QStringLiteral("violence"),
                                              QStringLiteral("violence/graphic")};
    return keys;
}

std::array<std::pair<QString, bool>, 11> Moderation::Categories::pairs() const {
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
