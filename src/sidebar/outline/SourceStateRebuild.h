#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace quillmar {

// The expansion state collected while one update of the source list loads its
// sources; saved once every source of that update has loaded.
struct SourceStateRebuild {
    qint64 generation = 0;
    QSet<QString> pendingSourceIDs;
    QHash<QString, bool> sourceExpansion;
    QHash<QString, bool> folderExpansion;
};

} // namespace quillmar
