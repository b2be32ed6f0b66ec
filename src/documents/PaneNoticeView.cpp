#include "documents/PaneNoticeView.h"

#include "theme/ThemeService.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace quillmar {

namespace {

constexpr int margin = 10;

} // namespace

PaneNoticeView::PaneNoticeView(const QString& message, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("paneNotice"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(margin, margin / 2, margin / 2, margin / 2);
    label_ = new QLabel(message, this);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label_, 1);
    closeButton_ = new QToolButton(this);
    // Without an icon theme (a desktop that sets none) the button would be
    // blank: the style's own close icon stands in.
    closeButton_->setIcon(QIcon::fromTheme(QStringLiteral("window-close"),
                                           style()->standardIcon(QStyle::SP_TitleBarCloseButton)));
    closeButton_->setAutoRaise(true);
    //: Main pane notice, the button that dismisses it
    closeButton_->setToolTip(tr("Close"));
    closeButton_->setAccessibleName(closeButton_->toolTip());
    // Gone from sight at once; deleted once the click that closed it is over.
    connect(closeButton_, &QToolButton::clicked, this, [this] {
        hide();
        deleteLater();
    });
    layout->addWidget(closeButton_, 0, Qt::AlignTop);
    applyTheme();
}

QPushButton* PaneNoticeView::addButton(const QString& title) {
    auto* button = new QPushButton(title, this);
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->insertWidget(row->indexOf(closeButton_), button, 0, Qt::AlignTop);
    return button;
}

void PaneNoticeView::applyTheme() {
    const ThemeService& theme = ThemeService::shared();
    QPalette colors = palette();
    colors.setColor(QPalette::Window, theme.color(ThemeColorKey::controlColor));
    colors.setColor(QPalette::WindowText, theme.color(ThemeColorKey::textColor));
    setPalette(colors);
}

} // namespace quillmar
