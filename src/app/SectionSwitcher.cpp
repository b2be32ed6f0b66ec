/*
 * Runs two checkable buttons in an exclusive group whose ids, 0 and 1, serve as the section index.
 * A click leaves as sectionChosen, while update() brings in the window's state without sending
 * that signal. The dot's state is kept in showsDot_, so that a theme change can draw the Hub icon
 * again without asking for it.
 */
#include "app/SectionSwitcher.h"

#include "app/ToolbarIcons.h"
#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "theme/ThemeToolbarButton.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>

namespace quillmar {

namespace {

QString switcherText(const char* source) {
    return QCoreApplication::translate("SectionSwitcher", source);
}

QToolButton* makeButton(QWidget* parent, const QString& name, const QString& label) {
    auto* button = new ThemeToolbarButton(parent);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

} // namespace

SectionSwitcher::SectionSwitcher(QWidget* parent)
    : QWidget(parent)
    , group_(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("sectionSwitcher"));
    //: Notes/Hub switch accessibility label
    setAccessibleName(switcherText("Notes or Hub"));
    //: Sidebar section switcher
    notes_ = makeButton(this, QStringLiteral("notesSection"), switcherText("Notes"));
    //: Sidebar section switcher
    hub_ = makeButton(this, QStringLiteral("hubSection"), switcherText("Hub"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(notes_);
    layout->addWidget(hub_);
    // Checking one button unchecks the other, and a click on the checked one leaves it checked, so
    // checkedId() has a button to report.
    group_->setExclusive(true);
    group_->addButton(notes_, 0);
    group_->addButton(hub_, 1);
    notes_->setChecked(true);
    // idClicked follows clicks and not setChecked(), so update() cannot set off sectionChosen and
    // loop back through the window. A click on the section already shown is reported too.
    connect(group_, &QButtonGroup::idClicked, this,
            [this](int index) { emit sectionChosen(index == 1); });
    NotificationCenter::defaultCenter().addObserver(this, notifications::systemThemeUpdated,
                                                    [this](const Notification&) { applyTheme(); });
    // The buttons have no icons until this first call.
    applyTheme();
}

int SectionSwitcher::selectedIndex() const {
    return group_->checkedId();
}

void SectionSwitcher::update(bool isHubSelected, bool hasUnseenHubMessages) {
    (isHubSelected ? hub_ : notes_)->setChecked(true);
    // Unseen messages give no dot while the Hub itself is shown. The flag is set before the
    // tooltip and the icon, which both depend on it.
    showsDot_ = !isHubSelected && hasUnseenHubMessages;
    //: Sidebar section switcher
    hub_->setToolTip(showsDot_ ? switcherText("New messages available") : switcherText("Hub"));
    hub_->setIcon(hubSectionImage(showsDot_));
}

void SectionSwitcher::applyTheme() {
    notes_->setIcon(toolbarIcon(QStringLiteral("text.pad.header"), palette()));
    // Uses the dot state left by the last update().
    hub_->setIcon(hubSectionImage(showsDot_));
}

QIcon SectionSwitcher::hubSectionImage(bool withDot) const {
    const QIcon bell = toolbarIcon(QStringLiteral("bell"), palette());
    if (!withDot) {
        return bell;
    }
    // The bell with a small green dot in its top right corner.
    constexpr QSize size{16, 16};
    constexpr qreal dot = 5;
    // 32 by 32 pixels at a ratio of 2, so the painting below works in 16 by 16 units and stays
    // sharp on dense screens.
    QPixmap pixmap(size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    bell.paint(&painter, QRect(QPoint(0, 0), size));
    painter.setPen(Qt::NoPen);
    painter.setBrush(systemGreen());
    // Spans 11 to 16 across and 0 to 5 down, touching the top and right edges.
    painter.drawEllipse(QRectF(size.width() - dot, 0, dot, dot));
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace quillmar
