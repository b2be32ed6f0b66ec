// The chat pane's zoom, which changes the note font size that chats and
// notes share, and its finder for the find bar.

#include "chat/ChatFinder.h"
#include "chat/ChatInputTextView.h"
#include "chat/ChatTableView.h"
#include "chat/ChatViewController.h"
#include "chat/MessageUserTextView.h"
#include "chat/RowChatCell.h"
#include "platform/core/UserDefaults.h"
#include "storage/Logger.h"
#include "storage/Settings.h"
#include "textkit/QMTextView.h"
#include "theme/InterfaceFonts.h"

#include <cmath>

namespace quillmar {

// --- Zoom ------------------------------------------------------------------------------

double ChatViewController::displayedFontSize() {
    return interfaceFont(Settings::interfaceFontOption(), Settings::noteBaseFontSize(),
                         QFont::Normal)
        .pointSizeF();
}

bool ChatViewController::canZoomIn() const {
    return canZoomInFrom(displayedFontSize());
}

bool ChatViewController::canZoomOut() const {
    return canZoomOutFrom(displayedFontSize());
}

void ChatViewController::zoomIn() {
    zoom(zoomStep);
}

void ChatViewController::zoomOut() {
    zoom(-zoomStep);
}

bool ChatViewController::adjustNoteFontSize(double step) {
    const double current = displayedFontSize();
    double size = std::clamp(current + step, QMTextView::MinimumBaseFontSize,
                             QMTextView::MaximumBaseFontSize);
    if (size == current)
        return false;
    if (!std::isfinite(size))
        size = 13.0;
    // Written directly, as the note editor's zoom does: the rows pick the new
    // size up as they are filled again.
    if (const auto written =
            UserDefaults::standard()->setObject(Settings::Key::noteBaseFontSize, size);
        !written)
        Logger::error(written.error().description, "adjustNoteFontSize(by:)", __LINE__);
    return true;
}

void ChatViewController::zoom(double step) {
    if (!adjustNoteFontSize(step) || !isViewLoaded())
        return;
    chatTextView_->setTextFont(interfaceFont(Settings::interfaceFontOption(),
                                             Settings::noteBaseFontSize(), QFont::Normal));
    reloadAllMessageRows();
    updateInputHeight();
    view()->updateGeometry();
}

void ChatViewController::reloadAllMessageRows() {
    if (chatModel_->messages.isEmpty()) {
        chatTableView_->reloadData();
        return;
    }
    // A user row keeps its cell and any edits typed into it; its text takes
    // the new size here. The other rows take it when they are filled again.
    for (int row = 0; row < chatTableView_->numberOfRows(); ++row) {
        if (RowChatCell* cell = chatTableView_->cellAt(row)) {
            if (auto* user = qobject_cast<MessageUserTextView*>(cell->textView()))
                user->setText(user->string());
        }
    }
    chatTableView_->reloadAllRows();
}

// --- Find ------------------------------------------------------------------------------

ContentFinder* ChatViewController::contentFinder() {
    if (!chatFinder_ && isViewLoaded()) {
        const QPointer<ChatViewController> self(this);
        chatFinder_ = new ChatFinder(
            chatTableView_, chatTextView_,
            [self] { return self ? self->chatModel_->messages : QList<MessagePointer>(); },
            [self] { return !self || self->isLocked(); }, this);
    }
    return chatFinder_;
}

void ChatViewController::scheduleFinderRefresh() {
    if (chatFinder_)
        chatFinder_->scheduleRefresh();
}

} // namespace quillmar
