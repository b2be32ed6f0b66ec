#pragma once

#include "kanban/KanbanBoardModel.h"
#include "kanban/KanbanBoardStore.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace quillmar {
class UserDefaults;
}

namespace quillmar::test {

// Every file below a folder (hidden ones too) by relative path, with its bytes.
using FileSnapshot = QMap<QString, QByteArray>;
FileSnapshot snapshotFiles(const QString& root);

// The parsed JSON of a file; null when it is missing or not JSON.
nlohmann::json readJson(const QString& path);

// A compact text of a board for comparisons:
// "A 'Alpha': x 'text' systemRed, y - -" with one column per line.
std::string describe(const KanbanBoardModel& board);

// A store and a copy of fixture packages in a temporary folder, so that the
// fixtures themselves are never changed. The secret-content service keeps
// its user defaults in the folder and finds no fingerprint reader.
class KanbanStoreTest : public testing::Test {
protected:
    KanbanStoreTest();
    ~KanbanStoreTest() override;

    // Copies fixtures/<name> into a folder of its own in the temporary folder
    // and returns its URL.
    QUrl copyFixture(const QString& name);
    QString pathIn(const QUrl& package, const QString& relativePath) const;
    QUrl urlIn(const QUrl& package, const QString& relativePath) const;

    TemporaryFolder folder_;
    std::shared_ptr<UserDefaults> defaults_;
    KanbanBoardStore store_;
};

} // namespace quillmar::test
