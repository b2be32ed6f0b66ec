/*
 * Gives the assistant tool tests a fake open document and a private set of global services. Setup
 * points the defaults, the source sections and the history mover at objects of the test, then
 * builds the tool service on top of them, and teardown undoes this. The fake document records
 * calls and returns answers that the test has set. The remaining helpers write notes and boards
 * into the source folder and flatten JSON results for comparison.
 */
#include "AssistantToolsFixture.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "storage/ApplicationStateStore.h"
#include "storage/FileModel.h"
#include "storage/Notifications.h"
#include "storage/SectionModel.h"
#include "storage/SourceService.h"

#include <QDir>
#include <QFileInfo>

namespace quillmar::test {

QJsonObject FakeDocumentContext::assistantSecretAccess() {
    ++secretRequests;
    // The snapshot changes only if the answer has "ok" set to true and the test supplied an
    // unlocked one. A refusal leaves the locked snapshot in place, and the request is counted in
    // both cases.
    if (secretAnswer.value("ok").toBool() && unlockedSnapshot) {
        snapshot = unlockedSnapshot;
    }
    return secretAnswer;
}

// Nothing is written. The call is logged with its expected path and version, so a test can check
// what the tool would have replaced.
QJsonObject FakeDocumentContext::assistantReplaceFile(const QString& content,
                                                      const QString& expectedPath,
                                                      const QString& expectedVersion) {
    replaceCalls.append({QStringLiteral("file"), content, expectedPath, expectedVersion});
    return replaceAnswer;
}

QJsonObject FakeDocumentContext::assistantReplaceSelections(const QJsonArray& replacements,
                                                            const QString& expectedPath,
                                                            const QString& expectedVersion) {
    // Only the number of replacements is kept, as text: two replacements are logged as "2".
    replaceCalls.append({QStringLiteral("selections"), QString::number(replacements.size()),
                         expectedPath, expectedVersion});
    return replaceAnswer;
}

void FakeDocumentContext::open(const QString& path, NoteAssistantFileType openType,
                               bool isEditable) {
    file = FileModel::create(QUrl::fromLocalFile(path));
    type = openType;
    editable = isEditable;
}

void AssistantToolsTest::SetUp() {
    UserDefaults::setStandard(
        std::make_shared<UserDefaults>(defaultsFolder.filePath("defaults.json")));
    // Comes after the new defaults are installed, so that state cached under earlier ones is not
    // used in this test.
    ApplicationStateStore::discardCachedState();
    SourceService::shared().sections() = {
        std::make_shared<SectionModel>("notes", "Notes", root(), std::nullopt, true)};
    InstalledService<AssistantHistoryMover>::install(history);
    sourcePaths = {root()};
    // The paths are read through the callback, so a test can change sourcePaths after setup and
    // the service sees it at its next read.
    service = std::make_unique<NoteAssistantToolService>(
        NoteAssistantToolService::Environment{[this] { return sourcePaths; }, searchProgramPath});
    service->setDocumentContext(context);
}

void AssistantToolsTest::TearDown() {
    SourceService::shared().sections().clear();
    InstalledService<AssistantHistoryMover>::install(nullptr);
    UserDefaults::setStandard(nullptr);
    // Drops what this test cached, so the next user of the store does not start from it.
    ApplicationStateStore::discardCachedState();
}

void SourceListRecordingTest::SetUp() {
    // The base goes first, so whatever its setup posts is not recorded.
    AssistantToolsTest::SetUp();
    NotificationCenter::defaultCenter().addObserver(
        &observer, QString(notifications::sourceListUpdated),
        [this](const Notification& notification) { posted.append(notification.userInfo); });
}

void SourceListRecordingTest::TearDown() {
    // The handler writes into this object, so it is removed before the base teardown clears the
    // sections.
    NotificationCenter::defaultCenter().removeObserver(&observer);
    AssistantToolsTest::TearDown();
}

QString AssistantToolsTest::root() const {
    // Resolves symbolic links, since a temporary folder may be reached through one and paths
    // compared as text would then differ.
    return QFileInfo(source.path()).canonicalFilePath();
}

QString AssistantToolsTest::outsidePath(const QString& name) const {
    return QFileInfo(outside.path()).canonicalFilePath() + u'/' + name;
}

QString AssistantToolsTest::write(const QString& name, const QByteArray& bytes) const {
    source.write(name, bytes);
    return path(name);
}

// Column A holds three cards and column B one, and the order stands in the JSON rather than in the
// file names. The returned path is that of the board's folder.
QString AssistantToolsTest::makeBoard(const QString& name) const {
    write(name + "/main.json", R"({"boardOrder": ["A", "B"]})");
    write(name + "/boards/A/main.json", R"({"name": "Alpha", "cardOrder": ["a1", "a2", "a3"]})");
    write(name + "/boards/B/main.json", R"({"name": "Beta", "cardOrder": ["b1"]})");
    for (const char* card : {"a1", "a2", "a3"}) {
        // The two raw strings enclose the card's name: a1 gives {"body": "card a1"}.
        write(name + "/boards/A/" + card + ".json",
              QByteArray(R"({"body": "card )") + card + R"("})");
    }
    write(name + "/boards/B/b1.json", R"({"body": "card b1"})");
    return path(name);
}

// A value that is not an array gives an empty list. An element that is not a string becomes an
// empty one, so the count still matches the array.
QStringList strings(const QJsonValue& array) {
    QStringList result;
    for (const QJsonValue& value : array.toArray()) {
        result.append(value.toString());
    }
    return result;
}

// Takes the "path" of each object in the array, and an element without one yields an empty string.
QStringList paths(const QJsonValue& array) {
    QStringList result;
    for (const QJsonValue& value : array.toArray()) {
        result.append(value.toObject().value("path").toString());
    }
    return result;
}

} // namespace quillmar::test
