#pragma once

#include "assistant/LLMService.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QMenu;
class QPushButton;

namespace quillmar {

class CancellableRequest;
struct VendorModel;

// The default-model menu under a vendor form's model button. It opens at once
// with the vendor's cached model list ("Loading..." when there is none) and
// asks the vendor for its models meanwhile; a reply that differs from what is
// shown replaces the menu's items and reopens it, and the new list is cached
// once that menu closes. An empty reply closes the menu and caches nothing.
// Choosing an item hands its title to onChoose. Main thread only.
class VendorModelMenu : public QObject {
    Q_OBJECT
public:
    VendorModelMenu(QPushButton* button, std::function<void(const QString&)> onChoose,
                    QObject* parent = nullptr);
    ~VendorModelMenu() override;

    // Opens the menu for the vendor; a listing still in flight is cancelled.
    void show(const std::shared_ptr<VendorModel>& vendor, LLMService& service);
    QMenu* menu() const;

private:
    void fill(const PartitionedModelIDs& models);
    void receive(const QString& vendorID, const PartitionedModelIDs& shown,
                 const QStringList& models);

    QPushButton* button_;
    QMenu* menu_ = nullptr;
    std::function<void(const QString&)> onChoose_;
    std::shared_ptr<CancellableRequest> currentChatSession_;
};

} // namespace quillmar
