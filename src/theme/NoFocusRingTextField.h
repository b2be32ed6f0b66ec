#pragma once

#include <QLineEdit>

namespace quillmar {

// A text field that draws no focus ring.
class NoFocusRingTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit NoFocusRingTextField(QWidget* parent = nullptr);

protected:
    void initStyleOption(QStyleOptionFrame* option) const override;
};

// A password field that draws no focus ring.
class NoFocusRingSecureTextField : public NoFocusRingTextField {
    Q_OBJECT
public:
    explicit NoFocusRingSecureTextField(QWidget* parent = nullptr);
};

// A search field (with a clear button) that draws no focus ring.
class NoFocusRingSearchField : public NoFocusRingTextField {
    Q_OBJECT
public:
    explicit NoFocusRingSearchField(QWidget* parent = nullptr);
};

} // namespace quillmar
