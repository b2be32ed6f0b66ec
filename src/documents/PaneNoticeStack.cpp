#include "documents/PaneNoticeStack.h"

#include "documents/PaneNoticeView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillmar {

PaneNoticeStack::PaneNoticeStack(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("paneNotices"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

PaneNoticeView* PaneNoticeStack::add(const QString& message) {
    auto* notice = new PaneNoticeView(message, this);
    layout_->addWidget(notice);
    notice->show();
    return notice;
}

PaneNoticeView* PaneNoticeStack::showItemNotice(const QString& message) {
    removeItemNotice();
    itemNotice_ = add(message);
    return itemNotice_;
}

void PaneNoticeStack::removeItemNotice() {
    // Later: it may go from the click of one of its own buttons.
    if (itemNotice_) {
        itemNotice_->hide();
        itemNotice_->deleteLater();
        itemNotice_ = nullptr;
    }
}

PaneNoticeView* PaneNoticeStack::addKeptNotice(const QString& message) {
    return add(message);
}

void PaneNoticeStack::addKeptTextNotice(const KeptTextNotice& notice) {
    keptTexts_.removeIf([](const KeptTexts& kept) { return !kept.view || kept.view->isHidden(); });
    keptTexts_.append({add(notice.message()), notice});
}

bool PaneNoticeStack::tell(const UnwrittenNoteTexts::WaitEnded& ended) {
    // A text kept again after an earlier wait of its note ended has a newer
    // notice; the older one still says where the earlier text went.
    for (auto kept = keptTexts_.rbegin(); kept != keptTexts_.rend(); ++kept) {
        if (kept->view && !kept->view->isHidden() && kept->notice.tell(ended)) {
            kept->view->messageLabel()->setText(kept->notice.message());
            return true;
        }
    }
    return false;
}

QList<PaneNoticeView*> PaneNoticeStack::notices() const {
    QList<PaneNoticeView*> showing;
    for (int index = 0; index < layout_->count(); ++index) {
        auto* notice = qobject_cast<PaneNoticeView*>(layout_->itemAt(index)->widget());
        // A closed notice hides at once and is deleted a moment later.
        if (notice && !notice->isHidden()) {
            showing.append(notice);
        }
    }
    return showing;
}

void PaneNoticeStack::applyTheme() {
    for (PaneNoticeView* notice : notices()) {
        notice->applyTheme();
    }
}

} // namespace quillmar
