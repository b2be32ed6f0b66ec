#pragma once

#include "agents/CodexCLIModelOptions.h"
#include "assistant/LLMService.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class QMenu;
class QToolButton;

namespace quillmar {

class CancellableRequest;
class ChatViewController;
struct VendorModel;

// The vendor, model and Codex option buttons below a chat's input, with
// their menus. Each choice goes into the shown chat, which is then saved.
//
// The model menu shows the list the vendor gave last time ("vendor_models")
// at once and asks the vendor again; a new answer rebuilds the menu, which is
// closed and opened again rather than changed under the pointer. Main thread
// only.
class ChatOptionMenus : public QObject {
    Q_OBJECT

public:
    // The buttons belong to the controller's input bar; the reasoning and
    // speed buttons start hidden and show only for the Codex vendor.
    ChatOptionMenus(ChatViewController& controller, QToolButton* vendorButton,
                    QToolButton* modelButton, QToolButton* codexReasoningButton,
                    QToolButton* codexSpeedButton);
    ~ChatOptionMenus() override;

    // Titles the buttons after the chat's vendor and model.
    void updateInputBar();
    void setEnabled(bool enabled);

    void vendorAction();
    // The vendor whose id is id, else the one named title, else the first
    // built-in vendor, with its default model.
    void chooseVendor(const QString& id, const QString& title);
    void addAIVendor();
    void modelAction();
    void useAIModel(const QString& model);
    void codexReasoningAction();
    void useCodexReasoning(const std::optional<QString>& effort);
    void codexSpeedAction();
    // An empty tier is the normal speed.
    void useCodexSpeed(const QString& tier);

    QMenu* vendorMenu() const { return vendorMenu_; }
    QMenu* modelMenu() const { return modelMenu_; }
    QMenu* codexReasoningMenu() const { return reasoningMenu_; }
    QMenu* codexSpeedMenu() const { return speedMenu_; }
    QToolButton* codexReasoningButton() const { return reasoningButton_; }
    QToolButton* codexSpeedButton() const { return speedButton_; }
    const std::optional<CodexCLIModelOptions>& codexModelOptions() const {
        return codexModelOptions_;
    }

private:
    std::shared_ptr<VendorModel> vendor() const;
    // The chat's model; for Codex a retired or empty id counts as the default.
    QString model(const VendorModel& vendor) const;
    void updateCodexButtons(const VendorModel& vendor, const QString& model);
    void applyCodexModelOptions(const CodexCLIModelOptions& options);
    std::optional<QString> resolvedEffort() const;
    std::optional<QString> resolvedTier() const;
    // Whether a choice can be stored: a chat file must still exist.
    bool canStoreChoice() const;
    void save();
    PartitionedModelIDs modelLists(const VendorModel& vendor, const QStringList& ids) const;
    void fillModelMenu(const PartitionedModelIDs& lists);
    void modelListArrived(const std::shared_ptr<VendorModel>& vendor, const QStringList& ids,
                          const std::weak_ptr<CancellableRequest>& acpRequest);
    void popUp(QMenu* menu, QToolButton* button);

    ChatViewController& controller_;
    QPointer<QToolButton> vendorButton_;
    QPointer<QToolButton> modelButton_;
    QPointer<QToolButton> reasoningButton_;
    QPointer<QToolButton> speedButton_;
    QMenu* vendorMenu_;
    QMenu* modelMenu_;
    QMenu* reasoningMenu_;
    QMenu* speedMenu_;
    std::optional<CodexCLIModelOptions> codexModelOptions_;
    // What the model menu shows, to tell whether an answer changes it.
    PartitionedModelIDs shownModelIDs_;
};

} // namespace quillmar
