#include "app/ServiceInstallation.h"

#include "agents/ACPAgentService.h"
#include "assistant/ChatOrchestrationServices.h"
#include "assistant/LLMService.h"
#include "assistant/PlainHttpKeyConsent.h"
#include "kanban/KanbanStorePackageCreator.h"
#include "platform/core/UserDefaults.h"
#include "secret/SecretContentFileAccess.h"
#include "settings/CopilotAuthToken.h"
#include "settings/Preferencer.h"
#include "storage/InstalledService.h"
#include "storage/Logger.h"
#include "storage/VendorModel.h"
#include "theme/Alert.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace quillmar {

namespace {

// Refusing is the default: Return or Escape never allows a call.
bool askToAllowAgentToolCall(const QString& title) {
    QMessageBox question(QApplication::activeWindow());
    question.setIcon(QMessageBox::Question);
    //: Question when an agent asks to run a tool that no configured MCP server lists
    question.setText(
        QCoreApplication::translate("ServiceInstallation", "Allow the agent to run this tool?"));
    question.setInformativeText(
        //: %1 is the agent's own description of the tool call
        QCoreApplication::translate("ServiceInstallation",
                                    "The agent asks to run \u201c%1\u201d. It is not a tool of "
                                    "your MCP servers, so it is not allowed on its own.")
            .arg(title.isEmpty()
                     //: Stands in for a tool call the agent gave no title
                     ? QCoreApplication::translate("ServiceInstallation", "an untitled tool call")
                     : title));
    //: Button of the agent tool question
    QPushButton* allow = question.addButton(
        QCoreApplication::translate("ServiceInstallation", "Allow"), QMessageBox::AcceptRole);
    //: Button of the agent tool question
    QPushButton* deny = question.addButton(
        QCoreApplication::translate("ServiceInstallation", "Deny"), QMessageBox::RejectRole);
    question.setDefaultButton(deny);
    question.setEscapeButton(deny);
    question.exec();
    return question.clickedButton() == allow;
}

// Refusing is the default here too: the key is sent in the clear only when
// the user chooses to.
bool askToSendKeyOverPlainHttp(const VendorModel& vendor, const QString& host) {
    QMessageBox question(QApplication::activeWindow());
    question.setIcon(QMessageBox::Warning);
    //: Question before an AI vendor's API key is first sent over plain http
    question.setText(
        QCoreApplication::translate("ServiceInstallation", "Send the API key over plain http?"));
    question.setInformativeText(
        //: %1 is the AI vendor's name, %2 the host it is reached at
        QCoreApplication::translate(
            "ServiceInstallation",
            "%1 is reached at %2 over plain http, which does not encrypt the API key: anyone on "
            "the network between can read it. Send it only to a server on a network you trust. "
            "Your answer is kept for this vendor and host.")
            .arg(vendor.name.isEmpty() ? vendor.id : vendor.name, host));
    //: Button of the plain http question
    QPushButton* send = question.addButton(
        QCoreApplication::translate("ServiceInstallation", "Send"), QMessageBox::AcceptRole);
    //: Button of the plain http question
    QPushButton* refuse = question.addButton(
        QCoreApplication::translate("ServiceInstallation", "Don't Send"), QMessageBox::RejectRole);
    question.setDefaultButton(refuse);
    question.setEscapeButton(refuse);
    question.exec();
    return question.clickedButton() == send;
}

} // namespace

void installServices() {
    // The preferences are written in the background, where no caller hears
    // of a failure; the log does.
    UserDefaults::setWriteFailureReporter([](const UserDefaultsError& error) {
        Logger::error(error.description, "save()", __LINE__);
    });
    InstalledService<SecretContentAccess>::install(std::make_shared<SecretContentFileAccess>());
    InstalledService<KanbanPackageCreator>::install(std::make_shared<KanbanStorePackageCreator>());
    installChatOrchestrationServices();
    installSettingsWindowOpener();

    LLMService::Environment environment;
    environment.showAlert = [](const QString& title, const QString& text) {
        showAlert(title, text);
    };
    environment.requestCopilotToken = &CopilotAuthToken::requestAuthToken;
    environment.allowsPlainHttpKey =
        [consent = std::make_shared<PlainHttpKeyConsent>(askToSendKeyOverPlainHttp)](
            const VendorModel& vendor, const QString& host) {
            return consent->allows(vendor, host);
        };
    LLMService::setSharedEnvironment(std::move(environment));

    // An agent's tool call that no MCP server of ours lists is the user's to allow.
    ACPAgentService::shared().setPermissionPrompt(
        [](const QString& title, std::function<void(bool)> answer) {
            answer(askToAllowAgentToolCall(title));
        });
}

} // namespace quillmar
