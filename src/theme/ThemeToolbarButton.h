#pragma once

#include <QToolButton>

namespace quillmar {

// A toolbar button drawn in the light or dark look of the applied theme.
class ThemeToolbarButton : public QToolButton {
    Q_OBJECT
public:
    explicit ThemeToolbarButton(QWidget* parent = nullptr);
    ~ThemeToolbarButton() override;

    void applyTheme();

protected:
    bool event(QEvent* event) override;
};

} // namespace quillmar
