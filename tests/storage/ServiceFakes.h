#pragma once

#include "storage/AssistantHistoryMover.h"
#include "storage/KanbanPackageCreator.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <utility>

namespace quillmar::test {

// Records the history moves it is told about.
class FakeHistoryMover : public AssistantHistoryMover {
public:
    void moveHistory(const QUrl& from, const QUrl& to) override {
        moves.append({from, to});
        if (events) {
            events->append(QStringLiteral("history"));
        }
    }
    void removeHistory(const QUrl& url) override { removals.append(url); }
    QList<std::pair<QUrl, QUrl>> moves;
    QList<QUrl> removals;
    // Where the calls of several fakes are recorded in order, when set.
    QStringList* events = nullptr;
};

// Creates a board package as a folder holding an empty "main.json".
class FakeKanbanCreator : public KanbanPackageCreator {
public:
    std::expected<void, QString> createPackage(const QUrl& url) const override {
        if (QFileInfo::exists(url.toLocalFile()) || !QDir().mkdir(url.toLocalFile())) {
            return std::unexpected(QStringLiteral("exists"));
        }
        QFile main(url.toLocalFile() + QStringLiteral("/main.json"));
        return main.open(QIODevice::WriteOnly) && main.write("{}") == 2
                   ? std::expected<void, QString>()
                   : std::unexpected(QStringLiteral("write"));
    }
};

} // namespace quillmar::test
