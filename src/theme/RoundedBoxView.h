#pragma once

#include "theme/ThemeColorKey.h"
#include "theme/ThemeView.h"

namespace quillmar {

// A themed box with a rounded border: the shape of the search box and the
// text box. Colours are read from the theme each time it paints.
class RoundedBoxView : public ThemeView {
    Q_OBJECT
public:
    struct Shape {
        qreal borderWidth;
        qreal cornerRadius;
        ThemeColorKey border;
        ThemeColorKey background;
        qreal backgroundAlpha;
    };

    RoundedBoxView(const Shape& shape, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape shape_;
};

// Search box: 0.5-point border in the control border colour, corners of 15,
// the search background at half opacity.
class SearchView : public RoundedBoxView {
    Q_OBJECT
public:
    explicit SearchView(QWidget* parent = nullptr);
};

// Text box: 1-point border in the control border colour, corners of 5, the
// control colour behind.
class TextBoxView : public RoundedBoxView {
    Q_OBJECT
public:
    explicit TextBoxView(QWidget* parent = nullptr);
};

} // namespace quillmar
