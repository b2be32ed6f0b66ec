#include "app/ServiceInstallation.h"

#include "assistant/ChatOrchestrationServices.h"
#include "assistant/LLMService.h"
#include "kanban/KanbanStorePackageCreator.h"
#include "secret/SecretContentFileAccess.h"
#include "settings/CopilotAuthToken.h"
#include "settings/Preferencer.h"
#include "storage/InstalledService.h"
#include "theme/Alert.h"

#include <memory>

namespace quillmar {

void installServices() {
    InstalledService<SecretContentAccess>::install(std::make_shared<SecretContentFileAccess>());
    InstalledService<KanbanPackageCreator>::install(std::make_shared<KanbanStorePackageCreator>());
    installChatOrchestrationServices();
    installSettingsWindowOpener();

    LLMService::Environment environment;
    environment.showAlert = [](const QString& title, const QString& text) {
        showAlert(title, text);
    };
    environment.requestCopilotToken = &CopilotAuthToken::requestAuthToken;
    LLMService::setSharedEnvironment(std::move(environment));
}

} // namespace quillmar
