/*
 * Registers a ChatModelCodec and the shared NoteAssistantHistoryStore with InstalledService, each
 * under the interface by which other code asks for it.
 */
#include "assistant/ChatOrchestrationServices.h"

#include "assistant/ChatModelCodec.h"
#include "assistant/NoteAssistantHistoryStore.h"
#include "storage/AssistantHistoryMover.h"

namespace quillmar {

void installChatOrchestrationServices() {
    InstalledService<ChatDocumentCodec>::install(std::make_shared<ChatModelCodec>());
    InstalledService<AssistantHistoryMover>::install(NoteAssistantHistoryStore::shared());
}

} // namespace quillmar
