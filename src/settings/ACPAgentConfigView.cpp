/*
 * Builds the widgets for editing one custom agent and moves values between them and a shared
 * VendorModel. configure() fills the widgets from the model, and commitFields() writes them back
 * when a line edit finishes editing, the environment box loses focus or a test starts. Nothing is
 * buffered between the two, so the widgets hold the only copy of an edit until it is committed.
 * testAgent() commits first, then runs the agent through the ACP service and shows the outcome in
 * the caption beside the button when the callback arrives.
 */
#include "settings/ACPAgentConfigView.h"

#include "agents/ACPAgentService.h"
#include "agents/MCPService.h"
#include "assistant/LLMService.h"
#include "settings/SettingsBuilders.h"
#include "storage/AIVendorSettings.h"
#include "storage/VendorModel.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar {

ACPAgentConfigView::ACPAgentConfigView(QObject* parent)
    : VendorConfigForm(parent) {}

ACPAgentConfigView::~ACPAgentConfigView() = default;

// Creates the widgets that the other methods use. Their pointers are null until this has run, so
// configure(), commitFields() and testAgent() all rely on it having been called.
QWidget* ACPAgentConfigView::loadView() {
    auto* view = new QWidget;
    auto* stack = new QVBoxLayout(view);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    //: Settings > AI vendor, default custom agent name
    nameTextField_ = makeFormTextField(tr("Custom Agent"), false);
    commandTextField_ = makeFormTextField(QStringLiteral("claude-agent-acp"), false);
    //: Settings > AI vendor
    commandTextField_->setToolTip(
        tr("The agent executable. A command on your shell PATH or an absolute path."));
    argumentsTextField_ = makeFormTextField(QStringLiteral("--acp"), false);
    //: Settings > AI vendor
    argumentsTextField_->setToolTip(
        tr("Separated by spaces; quotes keep spaces in one argument. The agent runs without a "
           "shell: $VARIABLES, pipes and wildcards are passed as typed, and only a leading ~/ "
           "means your home folder."));
    environmentTextField_ = new QPlainTextEdit;
    //: Settings > AI vendor
    environmentTextField_->setPlaceholderText(tr("KEY=VALUE, one per line"));
    //: Settings > AI vendor
    environmentTextField_->setToolTip(
        tr("Extra environment variables for the agent process. Stored securely in the "
           "Keychain."));
    environmentTextField_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on to the next control instead of typing a tab character, so keyboard users can
    // leave the box and thereby commit it.
    environmentTextField_->setTabChangesFocus(true);
    environmentTextField_->setFixedHeight(66);
    // QPlainTextEdit has no editingFinished signal as QLineEdit does, so the view watches the
    // box's events for the loss of focus.
    environmentTextField_->installEventFilter(this);

    // QLineEdit emits editingFinished on Return as well as on focus loss, so one edit may commit
    // twice. The second pass finds the name already stored and does not announce a rename again.
    for (QLineEdit* field : {nameTextField_, commandTextField_, argumentsTextField_}) {
        connect(field, &QLineEdit::editingFinished, this, &ACPAgentConfigView::commitFields);
    }
    const std::pair<QString, QWidget*> rows[] = {
        //: Settings > AI vendor
        {tr("Name"), nameTextField_},
        //: Settings > AI vendor
        {tr("Command"), commandTextField_},
        //: Settings > AI vendor
        {tr("Arguments"), argumentsTextField_},
        //: Settings > AI vendor
        {tr("Environment"), environmentTextField_},
    };
    // The label text doubles as the accessible name, so screen readers announce each field by the
    // caption shown beside it.
    for (const auto& [label, field] : rows) {
        field->setAccessibleName(label);
        stack->addWidget(makeFormFieldRow(label, field));
    }

    //: Settings > AI vendor
    testButton_ = makeFormButton(tr("Test Agent"));
    testButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(testButton_, &QPushButton::clicked, this, &ACPAgentConfigView::testAgent);
    testResultTextField_ = makeSettingsCaption({});
    testResultTextField_->setWordWrap(true);
    // Caps the caption at two lines so that a long error cannot stretch the form: with a line
    // spacing of 14 the limit is 28 pixels. testAgent() puts the full text into the tooltip.
    testResultTextField_->setMaximumHeight(testResultTextField_->fontMetrics().lineSpacing() * 2);
    auto* testRow = new QWidget;
    auto* testLayout = new QHBoxLayout(testRow);
    testLayout->setContentsMargins(0, 0, 0, 0);
    testLayout->setSpacing(12);
    testLayout->addWidget(testButton_, 0, Qt::AlignVCenter);
    testLayout->addWidget(testResultTextField_, 1, Qt::AlignVCenter);
    stack->addWidget(testRow);

    toolAccessTextField_ = makeSettingsCaption({});
    stack->addWidget(toolAccessTextField_);

    defaultVendorSwitch_ = makeDefaultVendorSwitch();
    //: Settings > AI vendor
    stack->addWidget(makeSettingsRow(tr("Default vendor"), {}, defaultVendorSwitch_));
    return view;
}

// Commits on focus loss but does not consume the event. Returning true here would keep the text
// box from handling its own focus change.
bool ACPAgentConfigView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == environmentTextField_ && event->type() == QEvent::FocusOut) {
        commitFields();
    }
    return VendorConfigForm::eventFilter(watched, event);
}

// Needs a non-null vendor and a loaded view. Setting text from code does not emit editingFinished,
// so filling the fields does not trigger a commit. The last test result is cleared because it may
// belong to another vendor.
void ACPAgentConfigView::configure(const std::shared_ptr<VendorModel>& vendor) {
    vendorModel_ = vendor;
    nameTextField_->setText(vendor->name);
    commandTextField_->setText(vendor->agentCommand);
    argumentsTextField_->setText(vendor->agentArguments);
    environmentTextField_->setPlainText(vendor->agentEnvironment);
    defaultVendorSwitch_->setChecked(isDefaultVendor());
    testResultTextField_->clear();
    testResultTextField_->setToolTip({});
    refreshToolAccess();
}

void ACPAgentConfigView::refreshToolAccess() {
    const MCPServerList& servers = llmService().mcp().servers();
    // A server counts only if it is enabled and its command is more than blanks. One disabled
    // server plus one with the command "  " gives false, as does an empty list.
    const bool anyUsable = std::any_of(servers.begin(), servers.end(), [](const auto& server) {
        return !server->disable && !server->command.trimmed().isEmpty();
    });
    toolAccessTextField_->setText(anyUsable
                                      //: Settings > AI vendor
                                      ? tr("Tools: the agent gets the configured MCP servers.")
                                      //: Settings > AI vendor
                                      : tr("Tools: none. No MCP servers are configured."));
}

void ACPAgentConfigView::commitFields() {
    // Fields can lose focus before any vendor has been configured, and then there is nothing to
    // write to.
    if (!vendorModel_) {
        return;
    }
    VendorModel& vendor = *vendorModel_;
    const QString name = nameTextField_->text().trimmed();
    // An emptied name field leaves the stored name as it was. Typing " Helper " over "Helper" is
    // no rename either, since the comparison uses the trimmed text.
    const bool renamed = !name.isEmpty() && name != vendor.name;
    if (renamed) {
        vendor.name = name;
    }
    vendor.agentCommand = commandTextField_->text().trimmed();
    vendor.agentArguments = argumentsTextField_->text().trimmed();
    Settings::saveAIVendors();
    // The environment goes through the keychain rather than the plain settings save, and only when
    // its text differs from the model, so ordinary commits of other fields do not touch the
    // keychain. The text is compared and stored untrimmed.
    if (environmentTextField_->toPlainText() != vendor.agentEnvironment) {
        reportKeychainFailure(vendor.storeAgentEnvironment(environmentTextField_->toPlainText(),
                                                           LLMService::vendorKeychain()));
    }
    // Comes last, so that listeners told of the rename find the new name, command and arguments
    // already in the model. Changes to other fields alone send no notice.
    if (renamed) {
        notifyVendorDidChange();
    }
}

// Changes only the WindowText role, which a label draws its text with. The PlaceholderText role
// stays as it was, so testAgent() can still take its neutral colour from this palette after a red
// or green result.
void ACPAgentConfigView::showTestResult(const QString& text, const QColor& color) {
    QPalette palette = testResultTextField_->palette();
    palette.setColor(QPalette::WindowText, color);
    testResultTextField_->setPalette(palette);
    testResultTextField_->setText(text);
}

void ACPAgentConfigView::testAgent() {
    if (!vendorModel_) {
        return;
    }
    // Stores what is typed now, because clicking the button need not have taken the focus from a
    // field that is still being edited.
    commitFields();
    refreshToolAccess();
    // Stays disabled until the callback runs, which keeps a second test from being started while
    // one is pending.
    testButton_->setEnabled(false);
    //: Settings > AI vendor
    showTestResult(tr("Testing..."),
                   testResultTextField_->palette().color(QPalette::PlaceholderText));
    // The result may arrive after the form has been destroyed. The QPointer is null by then and
    // the callback returns without touching any widget.
    const QPointer<ACPAgentConfigView> self(this);
    llmService().acp().testAgent(
        *vendorModel_, [self](const ACPAgentService::HandshakeResult& result) {
            if (!self) {
                return;
            }
            self->testButton_->setEnabled(true);
            if (result) {
                //: Settings > AI vendor, agent test result
                self->showTestResult(tr("Connected: %1").arg(result->displayText()),
                                     QColor(52, 199, 89));
            } else {
                self->showTestResult(result.error().localizedDescription, QColor(255, 59, 48));
            }
            self->testResultTextField_->setToolTip(self->testResultTextField_->text());
        });
}

} // namespace quillmar
