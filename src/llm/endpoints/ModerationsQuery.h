#pragma once

#include "llm/wire/WireValue.h"

#include <array>
#include <utility>

namespace quillmar {

struct ModerationsQuery {
    QString input;
    std::optional<QString> model;
    QUILLMAR_WIRE_VALUE(ModerationsQuery)
};

// The vendor's verdict, one moderation per classified input. A category the
// vendor adds later is ignored.
struct ModerationsResult {
    struct Moderation {
        // The eleven category keys, slashes and hyphens as the vendor writes
        // them, in the order of the fields below.
        static const std::array<QString, 11>& categoryKeys();

        struct Categories {
            bool harassment = false;
            bool harassmentThreatening = false;
            bool hate = false;
            bool hateThreatening = false;
            bool selfHarm = false;
            bool selfHarmIntent = false;
            bool selfHarmInstructions = false;
            bool sexual = false;
            bool sexualMinors = false;
            bool violence = false;
            bool violenceGraphic = false;

            // (key, flag) for every category, in key order.
            std::array<std::pair<QString, bool>, 11> pairs() const;
            QUILLMAR_WIRE_VALUE(Categories)
        };

        struct CategoryScores {
            double harassment = 0;
            double harassmentThreatening = 0;
            double hate = 0;
            double hateThreatening = 0;
            double selfHarm = 0;
            double selfHarmIntent = 0;
            double selfHarmInstructions = 0;
            double sexual = 0;
            double sexualMinors = 0;
            double violence = 0;
            double violenceGraphic = 0;

            // (key, score) for every category, in key order.
            std::array<std::pair<QString, double>, 11> pairs() const;
            QUILLMAR_WIRE_VALUE(CategoryScores)
        };

        Categories categories;
        CategoryScores categoryScores;
        bool flagged = false;
        QUILLMAR_WIRE_VALUE(Moderation)
    };

    QString id;
    QString model;
    std::vector<Moderation> results;
    QUILLMAR_WIRE_VALUE(ModerationsResult)
};

} // namespace quillmar
