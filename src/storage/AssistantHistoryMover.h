#pragma once

#include "storage/InstalledService.h"

#include <QUrl>

namespace quillmar {

// The per-note assistant history follows its notes when items are renamed or
// moved, and goes when they become secret. The chat orchestration's history
// store implements this and installs itself with
// InstalledService<AssistantHistoryMover>::install(); with none installed
// there is no history to move.
class AssistantHistoryMover {
public:
    virtual ~AssistantHistoryMover() = default;

    // The item at from is now at to: re-key every history entry whose note path
    // is from's standardized path or lies below it. Reports nothing.
    virtual void moveHistory(const QUrl& from, const QUrl& to) = 0;
    // The item at url became secret: delete the history of it and of
    // everything below it, whose chats hold its text in the clear. Reports
    // nothing.
    virtual void removeHistory(const QUrl& url) = 0;
};

} // namespace quillmar
