/*
 * Checks cosine similarity and its complement, one minus the similarity, against a table of vector
 * pairs, including pairs of unequal length and pairs where an empty or all-zero vector leaves no
 * defined angle.
 */
#include "llm/client/Vector.h"

#include <cmath>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(Vector, CosineSimilarityAndDifference) {
    struct Row {
        const char* name;
        std::vector<double> a, b;
        double similarity; // NaN: not a number expected
    };
    const double nan = std::nan("");
    const Row rows[] = {
        {"Same", {1, 2, 3}, {1, 2, 3}, 1.0},
        {"Scaled", {1, 2}, {2, 4}, 1.0},
        {"Orthogonal", {1, 0}, {0, 1}, 0.0},
        {"Opposite", {1, -1}, {-1, 1}, -1.0},
        // The dot covers the shorter length, each norm its whole vector.
        {"DifferentLengths", {1, 0, 1}, {1}, 1.0 / std::sqrt(2.0)},
        {"BothEmpty", {}, {}, nan},
        {"OneEmpty", {1, 2}, {}, nan},
        {"Zero", {0, 0}, {1, 1}, nan},
    };
    const Vector vector;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const double similarity = Vector::cosineSimilarity(row.a, row.b);
        const double difference = vector.cosineDifference(row.a, row.b);
        // NaN compares unequal even to itself, so these rows need isnan; EXPECT_NEAR would fail on
        // them. DifferentLengths takes the other branch: dot 1, norms sqrt(2) and 1, similarity
        // about 0.707, difference about 0.293.
        if (std::isnan(row.similarity)) {
            EXPECT_TRUE(std::isnan(similarity));
            EXPECT_TRUE(std::isnan(difference));
        } else {
            EXPECT_NEAR(similarity, row.similarity, 1e-12);
            EXPECT_NEAR(difference, 1.0 - row.similarity, 1e-12);
        }
    }
}

} // namespace
} // namespace quillmar
