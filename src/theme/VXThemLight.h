#pragma once

#include "theme/BasePalette.h"

namespace quillmar {

// The base palette of light themes (and of any base other than "dark").
class VXThemLight final : public BasePalette {
public:
    VXThemLight();
};

} // namespace quillmar
