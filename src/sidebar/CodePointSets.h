#pragma once

#include <functional>
#include <string_view>

namespace quillmar {

// Calls visit for each code point of the set an ICU set pattern names (such
// as "[:Mn:]"), in order, surrogates left out: a way to reach the few
// thousand code points with a property without testing all 1.1 million.
// False when ICU cannot give the set; visit may then have seen part of it.
bool forEachCodePointIn(std::u16string_view pattern, const std::function<void(char32_t)>& visit);

} // namespace quillmar
