#pragma once

#include <QWidget>

namespace quillmar {

// Base of themed container views: re-colours its tree when the theme changes,
// when it is first shown and when it moves to another parent.
class ThemeView : public QWidget {
    Q_OBJECT
public:
    explicit ThemeView(QWidget* parent = nullptr);
    ~ThemeView() override;

    // Overrides call the base, which re-colours the tree and repaints.
    virtual void applyTheme();

protected:
    bool event(QEvent* event) override;
};

} // namespace quillmar
