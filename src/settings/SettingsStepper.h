#pragma once

#include <QWidget>

class QToolButton;

namespace quillmar {

// Up and down arrows that step a number within a range, without wrapping.
class SettingsStepper : public QWidget {
    Q_OBJECT
public:
    explicit SettingsStepper(QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);
    void setRange(double minimum, double maximum, double increment);

    // As a click on an arrow: step, then emit activated().
    void stepUp();
    void stepDown();

signals:
    void activated();

private:
    double value_ = 0;
    double minimum_ = 0;
    double maximum_ = 100;
    double increment_ = 1;
};

} // namespace quillmar
