/*
 * Runs the vendor, model, reasoning and speed menus of the chat input. Each menu is filled again
 * when its button is clicked, and a choice is written into the controller's chat model, saved, and
 * shown by updateInputBar(). The chat model is the shared state: titles and check marks are
 * derived from it each time. Model lists and Codex options arrive in two steps, first from what is
 * at hand and then from a request, so a late answer is checked against the present choice or
 * session where it could be out of date.
 */
#include "chat/ChatOptionMenus.h"

#include "agents/CodexCLIService.h"
#include "assistant/ChatModel.h"
#include "chat/ChatViewController.h"
#include "llm/client/CancellableRequest.h"
#include "storage/FileModel.h"
#include "storage/Global.h"
#include "storage/InstalledService.h"
#include "storage/Settings.h"
#include "storage/SettingsWindowOpener.h"
#include "storage/VendorModel.h"

#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace quillmar {

namespace {

const QString codexVendorID = QStringLiteral("codex_cli");

bool isACPVendor(const QString& id) {
    return id.startsWith(u"acp_");
}

// The built-in vendors, then the user's.
QList<std::shared_ptr<VendorModel>> allVendors() {
    // The order matters to chooseVendor(), which takes the first match: a built-in vendor wins
    // over a configured one with the same id.
    QList<std::shared_ptr<VendorModel>> vendors;
    for (const auto& vendor : Global::builtInVendors())
        vendors.append(vendor);
    for (const auto& vendor : Global::configuredVendors())
        vendors.append(vendor);
    return vendors;
}

// A checkable choice of a Codex option menu, its detail as tool tip.
QAction* addChoice(QMenu* menu, const QString& title, const QString& detail, bool checked) {
    QAction* item = menu->addAction(title);
    item->setToolTip(detail);
    item->setCheckable(true);
    item->setChecked(checked);
    return item;
}

// The model a vendor starts with: its "default_model" option where the
// vendor takes one, else its own default.
QString defaultModel(const VendorModel& vendor) {
    const QString model = Global::resolvedModel({vendor.id, QString()});
    return vendor.id == codexVendorID ? CodexCLIModelOptions::mappedModelID(model) : model;
}

} // namespace

ChatOptionMenus::ChatOptionMenus(ChatViewController& controller, QToolButton* vendorButton,
                                 QToolButton* modelButton, QToolButton* codexReasoningButton,
                                 QToolButton* codexSpeedButton)
    : QObject(&controller)
    , controller_(controller)
    , vendorButton_(vendorButton)
    , modelButton_(modelButton)
    , reasoningButton_(codexReasoningButton)
    , speedButton_(codexSpeedButton)
    , vendorMenu_(new QMenu(vendorButton))
    , modelMenu_(new QMenu(modelButton))
    , reasoningMenu_(new QMenu(codexReasoningButton))
    , speedMenu_(new QMenu(codexSpeedButton)) {
    vendorMenu_->setObjectName(QStringLiteral("vendorMenu"));
    modelMenu_->setObjectName(QStringLiteral("modelMenu"));
    reasoningMenu_->setObjectName(QStringLiteral("codexReasoningMenu"));
    speedMenu_->setObjectName(QStringLiteral("codexSpeedMenu"));
    reasoningButton_->setText(QString());
    //: Chat input
    speedButton_->setText(tr("Speed"));
    // Both Codex buttons stay hidden until options that have something to offer are applied.
    reasoningButton_->hide();
    speedButton_->hide();
    connect(vendorButton_, &QToolButton::clicked, this, &ChatOptionMenus::vendorAction);
    connect(modelButton_, &QToolButton::clicked, this, &ChatOptionMenus::modelAction);
    connect(reasoningButton_, &QToolButton::clicked, this, &ChatOptionMenus::codexReasoningAction);
    connect(speedButton_, &QToolButton::clicked, this, &ChatOptionMenus::codexSpeedAction);
}

ChatOptionMenus::~ChatOptionMenus() = default;

std::shared_ptr<VendorModel> ChatOptionMenus::vendor() const {
    return Global::resolvedVendor(controller_.chatModel()->vendorSelection());
}

QString ChatOptionMenus::model(const VendorModel& vendor) const {
    const QString model = Global::resolvedModel(controller_.chatModel()->vendorSelection());
    return vendor.id == codexVendorID ? CodexCLIModelOptions::mappedModelID(model) : model;
}

// --- Buttons ---------------------------------------------------------------------------

void ChatOptionMenus::updateInputBar() {
    const auto vendor = this->vendor();
    const QString model = this->model(*vendor);
    vendorButton_->setText(vendor->name.isEmpty() ? vendor->id : vendor->name);
    //: Chat input
    modelButton_->setText(model.isEmpty() ? tr("Choose a model...") : model);
    updateCodexButtons(*vendor, model);
}

void ChatOptionMenus::setEnabled(bool enabled) {
    for (QToolButton* button :
         {vendorButton_.data(), modelButton_.data(), reasoningButton_.data(), speedButton_.data()})
        button->setEnabled(enabled);
}

void ChatOptionMenus::updateCodexButtons(const VendorModel& vendor, const QString& model) {
    if (vendor.id != codexVendorID) {
        // Without options the two Codex actions return at once, so a click cannot open a menu with
        // another vendor's choices.
        codexModelOptions_.reset();
        reasoningButton_->hide();
        speedButton_->hide();
        return;
    }
    // The built-in options fill the buttons right away; the fetched ones replace them when they
    // arrive.
    applyCodexModelOptions(CodexCLIModelOptions::builtInOptions(model));
    controller_.chatModel()->service().codex().fetchModelOptions(
        model, [self = QPointer<ChatOptionMenus>(this)](const CodexCLIModelOptions& options) {
            // An answer for a model or vendor that is no longer chosen is dropped.
            if (!self)
                return;
            const auto vendor = self->vendor();
            if (vendor->id == codexVendorID && options.model == self->model(*vendor))
                self->applyCodexModelOptions(options);
        });
}

// Needs codexModelOptions_ to be set, as resolvedTier() does: applyCodexModelOptions() stores it
// first, and the menu actions check it before calling.
std::optional<QString> ChatOptionMenus::resolvedEffort() const {
    return codexModelOptions_->resolvedReasoningEffort(
        controller_.chatModel()->codexReasoningEffort);
}

std::optional<QString> ChatOptionMenus::resolvedTier() const {
    const auto& stored = controller_.chatModel()->codexServiceTier;
    for (const CodexCLIServiceTierOption& tier : codexModelOptions_->serviceTiers) {
        if (stored && tier.id == *stored)
            return tier.id;
    }
    // No stored tier and a stored tier that is not offered give the same result, which the button
    // and the menu show as Normal.
    return std::nullopt;
}

void ChatOptionMenus::applyCodexModelOptions(const CodexCLIModelOptions& options) {
    // Stored before anything else, because resolvedEffort() and resolvedTier() read the member and
    // not the argument.
    codexModelOptions_ = options;
    const auto effort = resolvedEffort();
    // The title falls back in steps: the title of the matching option, else the bare effort value,
    // else the generic word when both are empty.
    QString reasoningTitle = effort.value_or(QString());
    for (const CodexCLIReasoningOption& option : options.reasoningOptions) {
        if (effort && option.effort == *effort)
            reasoningTitle = option.title;
    }
    //: Chat input
    reasoningButton_->setText(reasoningTitle.isEmpty() ? tr("Reasoning") : reasoningTitle);
    reasoningButton_->setVisible(!options.reasoningOptions.isEmpty());

    const auto tier = resolvedTier();
    //: Chat input
    QString tierName = tr("Normal");
    for (const CodexCLIServiceTierOption& option : options.serviceTiers) {
        if (tier && option.id == *tier)
            tierName = option.name;
    }
    //: Chat input
    speedButton_->setText(tr("speed: %1").arg(tierName));
    speedButton_->setVisible(!options.serviceTiers.isEmpty());

    // A tier these options do not offer is not sent; the chat keeps its
    // stored effort, which only shows as the resolved one.
    ChatModel& chat = *controller_.chatModel();
    // This changes the chat in memory only; the file follows with the next save.
    if (chat.codexServiceTier != tier)
        chat.codexServiceTier = tier;
}

// --- Saving ----------------------------------------------------------------------------

bool ChatOptionMenus::canStoreChoice() const {
    if (controller_.isNoteAssistant())
        return true;
    const auto& file = controller_.fileModel();
    return file && QFileInfo::exists(file->url().toLocalFile());
}

void ChatOptionMenus::save() {
    if (canStoreChoice())
        controller_.saveChat(*controller_.chatModel());
}

// The menu's height has to be known here, so it must be filled before the call. A menu 200 high
// gets its top 204 above the button's top, which leaves a gap of 4.
void ChatOptionMenus::popUp(QMenu* menu, QToolButton* button) {
    // Above the button, its left edges aligned; Qt keeps it on the screen.
    menu->popup(button->mapToGlobal(QPoint(0, -menu->sizeHint().height() - 4)));
}

// --- Vendors ---------------------------------------------------------------------------

void ChatOptionMenus::vendorAction() {
    // Clearing deletes the actions the menu owns, and their connections with them, so reopening
    // does not run a choice twice.
    vendorMenu_->clear();
    for (const auto& vendor : allVendors()) {
        QAction* item = vendorMenu_->addAction(vendor->name);
        // The id and name are captured by value, so the action does not depend on the vendor list
        // staying as it was when the menu opened.
        connect(item, &QAction::triggered, this,
                [this, id = vendor->id, title = vendor->name] { chooseVendor(id, title); });
    }
    vendorMenu_->addSeparator();
    //: Chat vendor menu
    vendorMenu_->addAction(tr("Add Vendor..."), this, &ChatOptionMenus::addAIVendor);
    popUp(vendorMenu_, vendorButton_);
}

void ChatOptionMenus::chooseVendor(const QString& id, const QString& title) {
    // The id is tried over the whole list before the name, so a vendor with the right id wins even
    // if an earlier one has the same name. If neither is found, the first built-in vendor is
    // taken, which needs that list not to be empty.
    const auto vendors = allVendors();
    std::shared_ptr<VendorModel> chosen;
    for (const auto& vendor : vendors) {
        if (!chosen && vendor->id == id)
            chosen = vendor;
    }
    for (const auto& vendor : vendors) {
        if (!chosen && vendor->name == title)
            chosen = vendor;
    }
    if (!chosen)
        chosen = Global::builtInVendors().front();
    ChatModel& chat = *controller_.chatModel();
    chat.vendor = chosen->id;
    // The old model belongs to the previous vendor, so it is replaced along with it. The open chat
    // takes the new choice even when save() has nowhere to write it.
    chat.model = defaultModel(*chosen);
    save();
    updateInputBar();
}

void ChatOptionMenus::addAIVendor() {
    // Without an installed opener the menu item does nothing.
    if (const auto opener = InstalledService<SettingsWindowOpener>::get())
        opener->showSettings(SettingsWindowOpener::Page::AIVendors, {});
}

// --- Models ----------------------------------------------------------------------------

PartitionedModelIDs ChatOptionMenus::modelLists(const VendorModel& vendor,
                                                const QStringList& ids) const {
    // An agent's own models are never split.
    if (isACPVendor(vendor.id))
        return {ids, {}};
    return LLMService::partitionModelIDs(ids);
}

void ChatOptionMenus::fillModelMenu(const PartitionedModelIDs& lists) {
    modelMenu_->clear();
    // Remembered so that modelListArrived() can tell whether an answer changes what the menu
    // shows.
    shownModelIDs_ = lists;
    const auto addModel = [this](QMenu* menu, const QString& id) {
        connect(menu->addAction(id), &QAction::triggered, this, [this, id] { useAIModel(id); });
    };
    // With nothing to list, a disabled item holds the place until the request answers.
    if (lists.main.isEmpty() && lists.other.isEmpty()) {
        //: Model menu
        modelMenu_->addAction(tr("Loading..."))->setEnabled(false);
        return;
    }
    for (const QString& id : lists.main)
        addModel(modelMenu_, id);
    if (!lists.other.isEmpty()) {
        modelMenu_->addSeparator();
        //: Model menu
        QMenu* other = modelMenu_->addMenu(tr("Other models"));
        other->setObjectName(QStringLiteral("otherModelsMenu"));
        for (const QString& id : lists.other)
            addModel(other, id);
    }
}

// Opens the menu on a list that is already at hand and starts a request for the current one;
// modelListArrived() then updates the menu, which may be open by that time.
void ChatOptionMenus::modelAction() {
    const auto vendor = this->vendor();
    // Loaded into the vendor object before that same object is passed to the request.
    vendor->loadKeychainValues(LLMService::vendorKeychain());
    QStringList cached;
    if (vendor->id == codexVendorID) {
        const auto option =
            Settings::defaultVendorOption(vendor->id, QStringLiteral("default_model"));
        // The Codex list does not come from the stored models: it is the fallback list plus the
        // configured default model, or the vendor's own default when that option is missing or
        // empty.
        cached = CodexCLIModelOptions::modelIDsAddingSelected(
            CodexCLIModelOptions::fallbackModelIDs,
            option && !option->isEmpty() ? *option : vendor->defaultModel);
    } else {
        cached = Settings::vendorModels(vendor->id);
    }
    fillModelMenu(modelLists(*vendor, cached));

    ChatModel& chat = *controller_.chatModel();
    // The chat has one current session, shared by listings and replies, so whatever runs is
    // cancelled before the new request takes its place.
    if (const auto& running = chat.currentChatSession())
        running->cancel();
    const auto self = QPointer<ChatOptionMenus>(this);
    // The ACP request is known only once fetchModels returns; its answer
    // comes later, on the main thread.
    auto acpRequest = std::make_shared<std::weak_ptr<CancellableRequest>>();
    const auto request =
        chat.service().fetchModels(vendor, [self, vendor, acpRequest](const QStringList& ids) {
            if (self)
                self->modelListArrived(vendor, ids, *acpRequest);
        });
    // The holder is shared with the callback, which can therefore see a request assigned after the
    // callback was made. It is weak inside, so the callback does not keep its own request alive.
    // For other vendors it stays empty, and modelListArrived() does not read it.
    if (isACPVendor(vendor->id))
        *acpRequest = request;
    chat.setCurrentChatSession(request);
    // Only a listing that runs can be stopped.
    if (QPushButton* stop = controller_.stopButton())
        stop->setVisible(request != nullptr);
    popUp(modelMenu_, modelButton_);
}

void ChatOptionMenus::modelListArrived(const std::shared_ptr<VendorModel>& vendor,
                                       const QStringList& ids,
                                       const std::weak_ptr<CancellableRequest>& acpRequest) {
    ChatModel& chat = *controller_.chatModel();
    if (isACPVendor(vendor->id)) {
        // A newer listing (or a reply) replaced this one.
        const auto request = acpRequest.lock();
        // No current session lets the answer through. If there is one, it must be this very
        // request; a request that is already gone locks to null and so counts as replaced.
        if (chat.currentChatSession() && chat.currentChatSession() != request)
            return;
    }
    controller_.updateInputControls();
    // An empty answer closes the menu and leaves the stored models untouched, so the next opening
    // still has the earlier list.
    if (ids.isEmpty()) {
        modelMenu_->hide();
        return;
    }
    const PartitionedModelIDs lists = modelLists(*vendor, ids);
    // The ids are stored unsplit, in the form in which modelAction() reads them back and splits
    // them again.
    Settings::setVendorModels(ids, vendor->id);
    // An unchanged list leaves the menu alone, so an open one does not flicker or lose its
    // highlighted item.
    if (lists.main == shownModelIDs_.main && lists.other == shownModelIDs_.other)
        return;
    // Read before hide(), which would make the answer false in every case. Only a menu that was
    // still open comes back; one the user has closed is refilled silently.
    const bool wasOpen = modelMenu_->isVisible();
    modelMenu_->hide();
    fillModelMenu(lists);
    // Reopening waits for the event loop, after the hide has been handled, and popUp() then places
    // the menu by its new height.
    if (wasOpen)
        QTimer::singleShot(0, this, [this] { popUp(modelMenu_, modelButton_); });
}

void ChatOptionMenus::useAIModel(const QString& model) {
    // Where the choice cannot be stored it is dropped altogether, and the chat keeps its model.
    if (!canStoreChoice())
        return;
    ChatModel& chat = *controller_.chatModel();
    chat.model = model;
    // A chat without a vendor of its own has been using the resolved one. Writing that id down
    // ties the chosen model to the vendor whose list it came from.
    if (chat.vendor.isEmpty())
        chat.vendor = vendor()->id;
    save();
    updateInputBar();
}

// --- Codex options ---------------------------------------------------------------------

void ChatOptionMenus::codexReasoningAction() {
    if (!codexModelOptions_)
        return;
    // The check mark goes to the resolved effort, so it agrees with the button even when the
    // stored value differs.
    const auto effort = resolvedEffort();
    reasoningMenu_->clear();
    for (const CodexCLIReasoningOption& option : codexModelOptions_->reasoningOptions) {
        QAction* item = addChoice(reasoningMenu_, option.title, option.detail,
                                  effort && option.effort == *effort);
        connect(item, &QAction::triggered, this,
                [this, value = option.effort] { useCodexReasoning(value); });
    }
    // QMenu does not show its actions' tool tips by default, and the option details are found only
    // there.
    reasoningMenu_->setToolTipsVisible(true);
    popUp(reasoningMenu_, reasoningButton_);
}

void ChatOptionMenus::useCodexReasoning(const std::optional<QString>& effort) {
    ChatModel& chat = *controller_.chatModel();
    chat.codexReasoningEffort = effort;
    controller_.saveChat(chat);
    // Runs the options through applyCodexModelOptions() again, which renews the button's title
    // from the stored effort.
    updateInputBar();
}

void ChatOptionMenus::codexSpeedAction() {
    if (!codexModelOptions_)
        return;
    const auto tier = resolvedTier();
    speedMenu_->clear();
    // The id doubles as the stored value, with the empty one standing for Normal; useCodexSpeed()
    // turns it back into no tier.
    const auto addTier = [this](const QString& title, const QString& id, const QString& detail,
                                bool checked) {
        QAction* item = addChoice(speedMenu_, title, detail, checked);
        connect(item, &QAction::triggered, this, [this, id] { useCodexSpeed(id); });
    };
    //: Chat input
    addTier(tr("Normal"), QString(), QString(), !tier);
    for (const CodexCLIServiceTierOption& option : codexModelOptions_->serviceTiers)
        addTier(option.name, option.id, option.detail, tier && option.id == *tier);
    speedMenu_->setToolTipsVisible(true);
    popUp(speedMenu_, speedButton_);
}

void ChatOptionMenus::useCodexSpeed(const QString& tier) {
    ChatModel& chat = *controller_.chatModel();
    // An unset tier, not an empty string, is what resolvedTier() gives for Normal, so the
    // comparison in applyCodexModelOptions() sees no difference afterwards.
    chat.codexServiceTier = tier.isEmpty() ? std::nullopt : std::optional(tier);
    controller_.saveChat(chat);
    updateInputBar();
}

} // namespace quillmar
