/*
 * Shows a vendor's models in a popup at once from the stored list and refreshes it from the
 * service. show() fills the menu and starts a fetch; receive() then closes the menu, leaves it as
 * it is, or refills and reopens it. The new list is stored when the reopened menu closes. At most
 * one request is kept, and a new show() or the destructor cancels it.
 */
#include "settings/VendorModelMenu.h"

#include "llm/client/CancellableRequest.h"
#include "platform/core/Dispatch.h"
#include "storage/Settings.h"
#include "storage/VendorModel.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>

namespace quillmar {

VendorModelMenu::VendorModelMenu(QPushButton* button, std::function<void(const QString&)> onChoose,
                                 QObject* parent)
    : QObject(parent)
    , button_(button)
    , onChoose_(std::move(onChoose)) {
    // Not the button's own menu: the button's click opens it through show().
    menu_ = new QMenu(button_);
}

// Cancels a pending fetch; the menu itself belongs to the button and is not deleted here.
VendorModelMenu::~VendorModelMenu() {
    if (currentChatSession_) {
        currentChatSession_->cancel();
    }
}

QMenu* VendorModelMenu::menu() const {
    return menu_;
}

void VendorModelMenu::fill(const PartitionedModelIDs& models) {
    QMenu* menu = this->menu();
    menu->clear();
    const auto addItems = [this](QMenu* target, const QStringList& ids) {
        for (const QString& id : ids) {
            QAction* action = target->addAction(id);
            // The id is captured by value because the action outlives the list it was built from.
            connect(action, &QAction::triggered, this, [this, id] { onChoose_(id); });
        }
    };
    // With no model in either part, a placeholder without a handler stands in until the fetch
    // answers.
    if (models.main.isEmpty() && models.other.isEmpty()) {
        //: Model menu
        menu->addAction(QCoreApplication::translate("VendorModelMenu", "Loading..."));
        return;
    }
    addItems(menu, models.main);
    if (!models.other.isEmpty()) {
        menu->addSeparator();
        //: Model menu
        QMenu* other =
            menu->addMenu(QCoreApplication::translate("VendorModelMenu", "Other models"));
        addItems(other, models.other);
    }
}

void VendorModelMenu::show(const std::shared_ptr<VendorModel>& vendor, LLMService& service) {
    if (!vendor) {
        return;
    }
    // Kept beyond the fill, since receive() compares the fetched models with exactly what the user
    // is looking at.
    const PartitionedModelIDs shown =
        LLMService::partitionModelIDs(Settings::vendorModels(vendor->id));
    fill(shown);
    if (currentChatSession_) {
        // Drops the earlier request, which may concern another vendor shown in the same menu.
        currentChatSession_->cancel();
    }
    // The reply can arrive after this object is gone, so the callback checks a guarded pointer.
    const QPointer<VendorModelMenu> self(this);
    currentChatSession_ =
        service.fetchModels(vendor, [self, id = vendor->id, shown](QStringList models) {
            if (self) {
                self->receive(id, shown, models);
            }
        });
    // geometry() is relative to the parent widget, so the point must be mapped from there; the
    // button itself serves only when it has no parent.
    QWidget* host = button_->parentWidget() ? button_->parentWidget() : button_;
    const QRect frame = button_->geometry();
    menu()->popup(host->mapToGlobal(QPoint(frame.center().x() - 30, frame.bottom() + 5)));
}

void VendorModelMenu::receive(const QString& vendorID, const PartitionedModelIDs& shown,
                              const QStringList& models) {
    QMenu* menu = this->menu();
    // An empty answer closes the menu, which may be showing only the placeholder, and leaves the
    // stored list untouched.
    if (models.isEmpty()) {
        menu->hide();
        return;
    }
    const PartitionedModelIDs received = LLMService::partitionModelIDs(models);
    // Both parts are compared in order; if nothing changed, the open menu is not disturbed.
    if (received.main == shown.main && received.other == shown.other) {
        return;
    }
    fill(received);
    menu->hide();
    const QPointer<VendorModelMenu> self(this);
    dispatch::runOnMainThread([self, vendorID, models] {
        if (!self) {
            return;
        }
        QMenu* reopened = self->menu();
        // Connected after the hide above, so that hide does not trigger it. The connection fires
        // once, when the reopened menu closes, and captures the list by value, so storing does not
        // need this object's state.
        connect(
            reopened, &QMenu::aboutToHide, self,
            [vendorID, models] { Settings::setVendorModels(models, vendorID); },
            Qt::SingleShotConnection);
        QWidget* host =
            self->button_->parentWidget() ? self->button_->parentWidget() : self->button_;
        const QRect frame = self->button_->geometry();
        reopened->popup(host->mapToGlobal(QPoint(frame.left(), frame.bottom() + 5)));
    });
}

} // namespace quillmar
