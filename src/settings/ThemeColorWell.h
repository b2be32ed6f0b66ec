#pragma once

#include <QColor>
#include <QColorDialog>
#include <QPointer>
#include <QPushButton>

namespace quillmar {

// A button showing a colour that, when activated, opens a colour panel with
// an opacity control and reports every colour picked there.
class ThemeColorWell : public QPushButton {
    Q_OBJECT
public:
    explicit ThemeColorWell(QWidget* parent = nullptr);
    ~ThemeColorWell() override;

    QColor color() const { return color_; }
    // Shows a colour without reporting it.
    void setColor(const QColor& color);

    // Opens the panel (with opacity) on the current colour.
    void activate();
    // Closes the panel.
    void deactivate();
    bool isActive() const { return !panel_.isNull(); }
    QColorDialog* panel() const { return panel_; }

signals:
    // A colour was picked in the panel; color() already shows it.
    void colorChanged(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    QPointer<QColorDialog> panel_;
};

} // namespace quillmar
