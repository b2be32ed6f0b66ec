#pragma once

namespace quillmar {

// Installs the implementations that the note library calls through its
// interfaces (secret files, new board packages, chat files, assistant history
// that follows moved items, the settings window), and gives the shared LLM
// service what the interface provides (alerts, the Copilot token step).
// Called once at start-up, before any note library call; interfaces whose
// implementations are not built yet stay empty and their callers say what
// they do then.
void installServices();

} // namespace quillmar
