#pragma once

#include <QWidget>
#include <functional>

namespace quillmar {

// An invisible strip above a table that reports presses (the table widget
// puts the caret before the table) and takes them.
class MDTableMarginView : public QWidget {
    Q_OBJECT
public:
    explicit MDTableMarginView(QWidget* parent = nullptr);

    std::function<void()> onMouseDown;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace quillmar
