#pragma once

#include "assistant/tools/NoteAssistantDocumentContext.h"
#include "assistant/tools/NoteAssistantToolService.h"
#include "storage/AssistantHistoryMover.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <utility>

namespace quillmar::test {

// The open document as the tools see it, scripted by each test.
class FakeDocumentContext : public NoteAssistantDocumentContext {
public:
    std::shared_ptr<FileModel> fileModel() const override { return file; }
    NoteAssistantFileType assistantFileType() const override { return type; }
    bool isCurrentFileEditableByAssistant() const override { return editable; }
    std::optional<QJsonObject> assistantFileSnapshot() override { return snapshot; }
    QJsonObject assistantSelections() override { return selections; }
    // Answers with secretAnswer; an "ok" answer unlocks: the snapshot becomes
    // unlockedSnapshot.
    QJsonObject assistantSecretAccess() override;
    QJsonObject assistantReplaceFile(const QString& content, const QString& expectedPath,
                                     const QString& expectedVersion) override;
    QJsonObject assistantReplaceSelections(const QJsonArray& replacements,
                                           const QString& expectedPath,
                                           const QString& expectedVersion) override;
    void reloadAfterAssistantWrite(const QUrl& url) override { reloads.append(url); }

    // Opens a file of the given type.
    void open(const QString& path, NoteAssistantFileType openType, bool isEditable);

    std::shared_ptr<FileModel> file;
    NoteAssistantFileType type = NoteAssistantFileType::unknown;
    bool editable = false;
    std::optional<QJsonObject> snapshot;
    std::optional<QJsonObject> unlockedSnapshot;
    QJsonObject selections;
    QJsonObject secretAnswer{{"ok", true}, {"unlocked", true}};
    int secretRequests = 0;
    QJsonObject replaceAnswer{{"ok", true}};
    QList<QStringList> replaceCalls;
    QList<QUrl> reloads;
};

class RecordingHistoryMover : public AssistantHistoryMover {
public:
    void moveHistory(const QUrl& from, const QUrl& to) override {
        moves.append({from, to});
        threads.append(QThread::currentThread());
    }
    void removeHistory(const QUrl&) override {}
    QList<std::pair<QUrl, QUrl>> moves;
    // The thread of each move: the history store is the main thread's.
    QList<QThread*> threads;
};

// One source in a temporary folder (the note library's sources too, so pins
// and records follow moves), a folder outside it, user defaults and state of
// their own, and a fake open document.
class AssistantToolsTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The source folder with its links resolved, as the tools report paths.
    QString root() const;
    QString path(const QString& name) const { return root() + u'/' + name; }
    QString outsidePath(const QString& name) const;
    QString write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const { return source.read(name); }

    QJsonObject call(const QString& name, const QJsonObject& arguments = {}) const {
        return service->executeNow(name, arguments);
    }

    // A board "Plan.kanban" with columns A (cards a1, a2, a3) and B (card b1).
    QString makeBoard(const QString& name = QStringLiteral("Plan.kanban")) const;

    TemporaryFolder defaultsFolder;
    TemporaryFolder source;
    TemporaryFolder outside;
    QStringList sourcePaths;
    std::optional<QString> searchProgramPath;
    std::unique_ptr<NoteAssistantToolService> service;
    std::shared_ptr<FakeDocumentContext> context = std::make_shared<FakeDocumentContext>();
    std::shared_ptr<RecordingHistoryMover> history = std::make_shared<RecordingHistoryMover>();
};

// The same, recording the user info of every "SourceListUpdated" posted.
class SourceListRecordingTest : public AssistantToolsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    QObject observer;
    QList<QVariantMap> posted;
};

// The strings of a JSON array.
QStringList strings(const QJsonValue& array);
// The "path" of each object of a JSON array.
QStringList paths(const QJsonValue& array);

} // namespace quillmar::test
