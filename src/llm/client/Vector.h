#pragma once

#include <vector>

namespace quillmar {

// Comparing embedding vectors. No length check, no zero check, no clamping:
// with vectors of different lengths the dot product covers the shorter one
// while each norm covers its whole vector, and an empty or zero vector gives
// the IEEE result of the division (NaN for 0/0).
struct Vector {
    static double cosineSimilarity(const std::vector<double>& a, const std::vector<double>& b);
    // 1 minus the cosine similarity.
    double cosineDifference(const std::vector<double>& a, const std::vector<double>& b) const;
};

} // namespace quillmar
