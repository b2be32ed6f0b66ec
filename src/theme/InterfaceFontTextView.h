#pragma once

namespace quillmar {

// A text view that re-fonts itself (the markdown text view keeps a base font
// and restyles its text from it). applyInterfaceFont() hands such a view its
// scale instead of setting its font, and colour re-theming does not descend
// into it.
class InterfaceFontTextView {
public:
    virtual ~InterfaceFontTextView() = default;
    virtual void applyInterfaceFont(double scale) = 0;
};

} // namespace quillmar
