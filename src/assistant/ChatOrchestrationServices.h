#pragma once

namespace quillmar {

// Installs what the note library calls of the chat orchestration: the chat
// codec (ChatDocumentCodec) and the history store as the assistant history
// mover. The application calls it once at start-up.
void installChatOrchestrationServices();

} // namespace quillmar
