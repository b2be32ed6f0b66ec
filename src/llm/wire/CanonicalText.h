#pragma once

#include <QString>
#include <cstddef>

namespace quillmar::wire {

// Text equality of the wire records: canonically equivalent Unicode texts are
// equal ("é" precomposed equals "e" with a combining acute). Texts that are
// both ASCII compare by code unit without normalizing.
bool canonicallyEqual(const QString& a, const QString& b);

// A hash that agrees with canonicallyEqual.
size_t canonicalHash(const QString& text);

} // namespace quillmar::wire
