#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace quillmar {

// The expansion state collected while one update of the source list loads its
// sources; saved once every source of that update has loaded.
// Folders and sources the person opens or closes meanwhile win over what the
// loaded folders say, since a source may have been read before the choice.
struct SourceStateRebuild {
    qint64 generation = 0;
    QSet<QString> pendingSourceIDs;
    QHash<QString, bool> sourceExpansion;
    QHash<QString, bool> folderExpansion;
    // By folder path: opened (true) or closed (false) since the update began.
    QHash<QString, bool> folderChoices;

    void chooseSourceExpanded(const QString& sectionID, bool expanded) {
        sourceExpansion.insert(sectionID, expanded);
    }
    void chooseFolderExpanded(const QString& path, bool expanded) {
        folderChoices.insert(path, expanded);
    }
    // What the loaded folders say, with the choices made since.
    QHash<QString, bool> folderExpansionToSave() const {
        QHash<QString, bool> expansion = folderExpansion;
        for (auto choice = folderChoices.cbegin(); choice != folderChoices.cend(); ++choice) {
            if (choice.value()) {
                expansion.insert(choice.key(), true);
            } else {
                expansion.remove(choice.key());
            }
        }
        return expansion;
    }
};

} // namespace quillmar
