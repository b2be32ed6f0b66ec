/*
 * Stacks a short message and, if asked for, a Retry button between two equal stretches, which keep
 * the pair centred at any pane height. A click on the button is passed on as the widget's own
 * signal, so the owner decides what a retry does.
 */
#include "documents/StatusMessageView.h"

#include "theme/DynamicThemeColor.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar {

namespace {

constexpr int stackSpacing = 12;
constexpr int maximumMessageLines = 2;

} // namespace

StatusMessageView::StatusMessageView(const QString& message, bool offersRetry, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(sideMargin, 0, sideMargin, 0);
    layout->setSpacing(stackSpacing);
    layout->addStretch();

    label_ = new QLabel(message);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    // Two line spacings of the label's font are the ceiling, so a message that wraps further is
    // cut off instead of pushing the button down.
    label_->setMaximumHeight(label_->fontMetrics().lineSpacing() * maximumMessageLines);
    setThemeColor(label_, DynamicThemeColor::themeSecondaryText);
    layout->addWidget(label_);

    if (offersRetry) {
        //: File loading status
        retryButton_ = new QPushButton(tr("Retry"));
        retryButton_->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
        //: File loading status
        retryButton_->setAccessibleName(tr("Retry"));
        connect(retryButton_, &QPushButton::clicked, this, &StatusMessageView::retryRequested);
        layout->addWidget(retryButton_, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
}

} // namespace quillmar
