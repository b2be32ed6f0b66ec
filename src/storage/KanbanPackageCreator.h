#pragma once

#include "storage/InstalledService.h"

#include <QString>
#include <QUrl>
#include <expected>

namespace quillmar {

// Creates new board packages; the kanban store owns their format. The kanban
// library implements this and installs it with
// InstalledService<KanbanPackageCreator>::install(); with none installed, no
// board can be created.
class KanbanPackageCreator {
public:
    virtual ~KanbanPackageCreator() = default;

    // Creates the package folder at url (its parent must exist; an existing
    // item there is an error) and the board's initial content. The error is a
    // localized description.
    virtual std::expected<void, QString> createPackage(const QUrl& url) const = 0;
};

} // namespace quillmar
