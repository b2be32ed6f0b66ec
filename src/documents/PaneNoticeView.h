#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;
class QToolButton;

namespace quillmar {

// A message along the bottom of the main pane that does not stop the user:
// the text stays editable while it shows, and it goes when its close button
// is clicked (or, when it is about the item shown, with the item:
// PaneNoticeStack). It says what happened to a file that the user should
// know about (a version kept as a conflict copy, a file that opened
// read-only and why).
class PaneNoticeView : public QFrame {
    Q_OBJECT
public:
    explicit PaneNoticeView(const QString& message, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return label_; }
    QToolButton* closeButton() const { return closeButton_; }
    // A button for what the person may do about it, before the close button.
    QPushButton* addButton(const QString& title);

    void applyTheme();

private:
    QLabel* label_ = nullptr;
    QToolButton* closeButton_ = nullptr;
};

} // namespace quillmar
