/*
 * Cosine measures built on one dot product, which also yields the squared norms.
 */
#include "llm/client/Vector.h"

#include <algorithm>
#include <cmath>

namespace quillmar {

namespace {

// Sums in index order, from 0.0, over the shorter length.
double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        sum += a[i] * b[i];
    return sum;
}

} // namespace

double Vector::cosineSimilarity(const std::vector<double>& a, const std::vector<double>& b) {
    // For (3, 4) and (4, 3) this is 24 / (5 * 5) = 0.96, so cosineDifference gives about 0.04.
    return dot(a, b) / (std::sqrt(dot(a, a)) * std::sqrt(dot(b, b)));
}

double Vector::cosineDifference(const std::vector<double>& a, const std::vector<double>& b) const {
    return 1.0 - cosineSimilarity(a, b);
}

} // namespace quillmar
