#pragma once

#include <QStringView>

class QWidget;

namespace quillmar {

// Hides every descendant of view (at any depth, not view itself) whose class
// name contains text (case-sensitive), and stops it painting a background.
void hideSubviews(QStringView classNameContaining, QWidget* view);

} // namespace quillmar
