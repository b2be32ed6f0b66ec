/*
 * Gives the kanban tests writable copies of fixture packages and ways to compare what is in them.
 * The fixture class builds a store over settings in its temporary folder, and copyFixture() puts a
 * package there for the store to work on. Tests then compare file bytes, parsed JSON or a board's
 * text, where a failed read shows up as a test failure or as null JSON.
 */
#include "KanbanTestSupport.h"

#include "platform/core/UserDefaults.h"
#include "secret/FprintdBiometricContext.h"

#include <QDBusConnection>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace quillmar::test {

namespace {

// A failed ASSERT returns from this function only: the failure is recorded, but the caller goes on
// with a partly copied tree.
void copyTree(const QString& from, const QString& to) {
    QDirIterator entries(from, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    QDir().mkpath(to);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        const QString target =
            to + QLatin1Char('/') + QDir(from).relativeFilePath(entry.filePath());
        if (entry.isDir()) {
            QDir().mkpath(target);
        } else {
            // The iterator promises no order, so a file may turn up before its folder has been
            // made.
            QDir().mkpath(QFileInfo(target).path());
            ASSERT_TRUE(QFile::copy(entry.filePath(), target)) << target.toStdString();
            // QFile::copy carries the source's permissions over, so a copy of a read-only fixture
            // could not be written by the store.
            QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
}

SecretContentService testSecretService(const std::shared_ptr<UserDefaults>& defaults) {
    // A service name of its own on the session bus keeps the tests away from a real fprintd, which
    // lives on the system bus.
    const FprintdEndpoint absent{QDBusConnection::sessionBus().name(),
                                 QStringLiteral("net.reactivated.Fprint.Absent"), 2000};
    return SecretContentService(
        SecretPasswordMemory(defaults, FprintdBiometricContext::factory(absent)));
}

} // namespace

FileSnapshot snapshotFiles(const QString& root) {
    FileSnapshot files;
    QDirIterator entries(root, QDir::Files | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; an unreadable file still gets an entry.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        files.insert(QDir(root).relativeFilePath(path), file.readAll());
    }
    return files;
}

nlohmann::json readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    // With exceptions turned off, bad input gives a discarded value, which the next line turns
    // into null.
    auto value = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    return value.is_discarded() ? nlohmann::json() : value;
}

std::string describe(const KanbanBoardModel& board) {
    std::string text;
    for (const KanbanContainerModel& container : board.containers) {
        text += container.id.toStdString() + " '" + container.name.toStdString() + "':";
        for (const KanbanCardModel& card : container.cards) {
            // A missing body prints as - and an empty one as '', so the two stay distinct in
            // comparisons.
            text +=
                " " + card.id.toStdString() + " " +
                (card.body ? "'" + card.body->toStdString() + "'" : std::string("-")) + " " +
                (card.colorName ? kanbancolor::rawValue(*card.colorName).toString().toStdString()
                                : std::string("-")) +
                ",";
        }
        // Only a column with cards ends in a comma; an empty one ends in its colon, as in "A
        // 'Alpha':", and is left as it is.
        if (text.back() == ',') {
            text.pop_back();
        }
        text += "\n";
    }
    return text;
}

// Relies on the members' declaration order: folder_ before defaults_, and defaults_ before store_.
KanbanStoreTest::KanbanStoreTest()
    : defaults_(std::make_shared<UserDefaults>(folder_.filePath("config/defaults.json")))
    , store_(testSecretService(defaults_)) {}

KanbanStoreTest::~KanbanStoreTest() = default;

QUrl KanbanStoreTest::copyFixture(const QString& name) {
    // Each package gets a folder of its own around it, where writes that
    // escape the package would show.
    const QString target =
        folder_.filePath(QStringLiteral("around-") + name + QLatin1Char('/') + name);
    // QFile::copy does not overwrite, so copying the same fixture twice in one test fails.
    copyTree(testDataPath(QStringLiteral("fixtures/") + name), target);
    return QUrl::fromLocalFile(target);
}

QString KanbanStoreTest::pathIn(const QUrl& package, const QString& relativePath) const {
    return package.toLocalFile() + QLatin1Char('/') + relativePath;
}

QUrl KanbanStoreTest::urlIn(const QUrl& package, const QString& relativePath) const {
    return QUrl::fromLocalFile(pathIn(package, relativePath));
}

} // namespace quillmar::test
