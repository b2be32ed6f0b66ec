#pragma once

#include "theme/BasePalette.h"

namespace quillmar {

// The base palette of dark themes.
class VXThemDark final : public BasePalette {
public:
    VXThemDark();
};

} // namespace quillmar
