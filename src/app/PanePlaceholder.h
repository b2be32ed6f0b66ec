#pragma once

#include <QLabel>

namespace quillmar {

// Stands in a pane whose view is not part of the application yet: a quiet
// line of text in the middle of the pane.
class PanePlaceholder : public QLabel {
    Q_OBJECT
public:
    PanePlaceholder(const QString& objectName, const QString& text, QWidget* parent = nullptr);
};

} // namespace quillmar
