#pragma once

#include <QScrollArea>

namespace quillmar {

// A scroll view that paints no background of its own, so the themed
// background behind it shows through its viewport and content.
class NoBaseFillScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit NoBaseFillScrollView(QWidget* parent = nullptr);

protected:
    // Also run after every layout: the content may have been replaced.
    virtual void clearFills();
    bool event(QEvent* event) override;
};

// The same, and the corner between the scroll bars stays clear as well.
class NoBaseFillAndPocketScrollView : public NoBaseFillScrollView {
    Q_OBJECT
public:
    explicit NoBaseFillAndPocketScrollView(QWidget* parent = nullptr);

protected:
    void clearFills() override;
};

} // namespace quillmar
