#pragma once

#include "theme/NoFocusRingTextField.h"

namespace quillmar {

// The borderless, backgroundless single-line field of the find and replace
// texts, in the interface font and the theme's text colour. Its placeholder
// is also its accessible name.
class FindField : public NoFocusRingTextField {
    Q_OBJECT
public:
    explicit FindField(const QString& placeholder, QWidget* parent = nullptr);
};

} // namespace quillmar
