#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace quillmar {

// A message centred in the pane, in the secondary text colour, at most two
// lines, with an optional "Retry" button below it: the failure view of a load
// and the note shown for items that cannot be opened here.
class StatusMessageView : public QWidget {
    Q_OBJECT
public:
    // The message keeps at least this distance from the pane's sides.
    static constexpr int sideMargin = 24;

    StatusMessageView(const QString& message, bool offersRetry, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return label_; }
    // None without a Retry button.
    QPushButton* retryButton() const { return retryButton_; }

signals:
    void retryRequested();

private:
    QLabel* label_ = nullptr;
    QPushButton* retryButton_ = nullptr;
};

} // namespace quillmar
