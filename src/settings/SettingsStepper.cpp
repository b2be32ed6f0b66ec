/*
 * Keeps a number within a range and steps it with two arrow buttons. Clicks and direct calls to
 * the step methods take the same path through setValue(), which clamps.
 */
#include "settings/SettingsStepper.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace quillmar {

SettingsStepper::SettingsStepper(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton;
    up->setArrowType(Qt::UpArrow);
    up->setFixedSize(18, 12);
    auto* down = new QToolButton;
    down->setArrowType(Qt::DownArrow);
    down->setFixedSize(18, 12);
    layout->addWidget(up);
    layout->addWidget(down);
    connect(up, &QToolButton::clicked, this, &SettingsStepper::stepUp);
    connect(down, &QToolButton::clicked, this, &SettingsStepper::stepDown);
}

// Emits nothing, so code can set the value without setting off its own activated() handler.
void SettingsStepper::setValue(double value) {
    value_ = std::clamp(value, minimum_, maximum_);
}

void SettingsStepper::setRange(double minimum, double maximum, double increment) {
    minimum_ = minimum;
    maximum_ = maximum;
    increment_ = increment;
    // Clamps the current value again, since it may lie outside the new range; minimum must not
    // exceed maximum.
    setValue(value_);
}

void SettingsStepper::stepUp() {
    setValue(value_ + increment_);
    // Emitted even at the limit: with the default range, stepping up from 100 stays at 100 and
    // still signals.
    emit activated();
}

void SettingsStepper::stepDown() {
    setValue(value_ - increment_);
    emit activated();
}

} // namespace quillmar
