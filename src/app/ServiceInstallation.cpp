#include "app/ServiceInstallation.h"

#include "assistant/ChatOrchestrationServices.h"
#include "kanban/KanbanStorePackageCreator.h"
#include "secret/SecretContentFileAccess.h"
#include "storage/InstalledService.h"

#include <memory>

namespace quillmar {

void installServices() {
    InstalledService<SecretContentAccess>::install(std::make_shared<SecretContentFileAccess>());
    InstalledService<KanbanPackageCreator>::install(std::make_shared<KanbanStorePackageCreator>());
    installChatOrchestrationServices();
}

} // namespace quillmar
