/*
 * Builds a real MainViewController in a shown window over temporary folders and gives the note
 * pane tests their common actions and waits. SetUp() installs the test's defaults first, then the
 * section and the pane, and TearDown() removes the pane before the window and the defaults. The
 * dialog hooks made in environment() record alerts and take answers from members that a test fills
 * beforehand. Loads and saves finish later, so the helpers poll for a visible outcome.
 * FileWriteCounter watches a folder through inotify to count the saves of one file.
 */
#include "NotePaneFixture.h"

#include "documents/PaneNoticeView.h"
#include "secret/BiometricContext.h"
#include "secret/BiometricError.h"
#include "storage/SourceService.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QTest>
#include <sys/inotify.h>
#include <unistd.h>

namespace quillmar::test {

namespace {

// A machine without a fingerprint reader.
class NoBiometrics : public BiometricContext {
public:
    std::expected<void, BiometricError> canEvaluate() override {
        return std::unexpected(BiometricError::Code::biometryNotAvailable);
    }
    void evaluate(const QString&, Reply reply) override {
        // Replies at once with a refusal, so a caller waiting for the answer is not left hanging
        // and the outcome does not depend on the machine's hardware.
        reply(false, BiometricError::Code::biometryNotAvailable);
    }
    void invalidate() override {}
};

} // namespace

// Non-blocking, so that count() can read until nothing is left and return. Close-on-exec keeps the
// descriptor out of child processes.
FileWriteCounter::FileWriteCounter(const QString& folder, const QString& name)
    : descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    , name_(name) {
    // The folder is watched and not the file: an atomic save puts a new file under the name, and a
    // watch on the old one would not follow it. Writes made before this call are not counted.
    inotify_add_watch(descriptor_, QFile::encodeName(folder).constData(),
                      IN_MOVED_TO | IN_CLOSE_WRITE);
}

FileWriteCounter::~FileWriteCounter() {
    ::close(descriptor_);
}

// Takes in all events that are waiting and returns the total since construction. The total is
// never reset, so a test that wants the writes of one step compares two calls.
int FileWriteCounter::count() {
    // The bytes are read in place as inotify_event records, which needs their alignment.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
        // An empty queue makes the non-blocking read fail with -1, which is the normal way out of
        // the loop.
        if (length <= 0) {
            return count_;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // An atomic save writes a temporary file and renames it over the
            // note; a direct write closes the note itself.
            if (event->len > 0 && QFile::decodeName(event->name) == name_) {
                ++count_;
            }
            // Records vary in length: a fixed header, then len bytes of name padded with zeros.
            // With a 16-byte header, "Note.md" takes 8 bytes with its terminator, padded to 16, so
            // the next record starts 32 bytes on.
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

void NotePaneFixture::SetUp() {
    // Replaced before the pane is built, so that settings read during construction already come
    // from the temporary folder.
    UserDefaults::setStandard(
        std::make_shared<UserDefaults>(support.path() + QStringLiteral("/defaults.json")));
    section = std::make_shared<SectionModel>(QStringLiteral("source"), QStringLiteral("Notes"),
                                             source.path(), std::nullopt, true);
    pane = std::make_unique<MainViewController>(environment());
    window = std::make_unique<QWidget>();
    window->resize(700, 500);
    auto* layout = new QGridLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pane->view(), 0, 0);
    // Visibility checks on child views and keyboard focus both depend on the window being shown
    // and active.
    window->show();
    QApplication::setActiveWindow(window.get());
}

void NotePaneFixture::TearDown() {
    // The pane goes first, while the window holding its view and the defaults it worked with are
    // still there.
    pane.reset();
    window.reset();
    UserDefaults::setStandard(nullptr);
}

// The lambdas capture the fixture, so an environment, and a pane built from it, must not outlive
// the test object.
MainViewController::Environment NotePaneFixture::environment() {
    MainViewController::Environment environment;
    environment.fileChangeCheckDelay = std::chrono::milliseconds(20);
    environment.draftStore = DraftStore(QUrl::fromLocalFile(support.path()));
    // Reads the member at each call, so a section replaced later, as mountSourceDrive() does,
    // reaches an existing pane without building it again.
    environment.sections = [this] { return QList<std::shared_ptr<SectionModel>>{section}; };
    environment.note.saveDelay = saveDelay;
    environment.note.secretService = SecretContentService(
        SecretPasswordMemory(nullptr, [] { return std::make_unique<NoBiometrics>(); }));
    NoteDialogs& dialogs = environment.note.dialogs;
    dialogs.showAlert = [this](const QString& title, const QString&) { alerts.append(title); };
    dialogs.showSecretContentAlert = [this](const QString& message) {
        secretAlerts.append(message);
    };
    dialogs.askSecretContentPasswords =
        [this](QWidget*) -> std::optional<NoteDialogs::SecretPasswords> {
        // An empty queue stands for Cancel. Otherwise each showing of the dialog uses up one
        // answer, so a test of repeated prompts queues one pair for each.
        if (setupAnswers.isEmpty()) {
            return std::nullopt;
        }
        return setupAnswers.takeFirst();
    };
    dialogs.confirmTurnOffSecretContent = [this](QWidget*) { return turnOffAnswer; };
    dialogs.askAssistantUnlockPassword = [this](QWidget*) -> std::optional<QString> {
        return assistantPasswordAnswers.isEmpty() ? std::nullopt
                                                  : assistantPasswordAnswers.takeFirst();
    };
    return environment;
}

QString NotePaneFixture::sourcePath(const QString& relativePath) const {
    return relativePath.isEmpty() ? source.path() : QDir(source.path()).filePath(relativePath);
}

std::shared_ptr<FileModel> NotePaneFixture::fileModel(const QString& relativePath) const {
    return FileModel::create(QUrl::fromLocalFile(sourcePath(relativePath)));
}

void NotePaneFixture::openFile(const QString& relativePath) {
    pane->open(TreeItem(fileModel(relativePath)));
    // A retry view counts as an end too, so a failed load does not run into the time limit. A
    // failed assertion leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(waitUntil([this] { return pane->shownChild() || pane->retryView(); }));
}

void NotePaneFixture::type(const QString& text) {
    textView()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(textView(), text);
}

// Fill setupAnswers first: with none queued the set-up counts as cancelled and the note stays
// plain.
void NotePaneFixture::enableSecretContent() {
    pane->setSecretContentEnabled(true);
    ASSERT_TRUE(waitUntil([this] { return !note()->isTogglingSecretContent(); }));
}

bool NotePaneFixture::waitForFile(const QString& relativePath, const QByteArray& bytes) const {
    return waitUntil([&] {
        // Opened anew at each poll, because a save may have replaced the file under this name
        // since the last one. With no note shown, the bytes alone decide.
        QFile file(sourcePath(relativePath));
        return file.open(QIODevice::ReadOnly) && file.readAll() == bytes &&
               !(note() && note()->hasPendingSave());
    });
}

std::unique_ptr<UnpluggableDrive> NotePaneFixture::mountSourceDrive(UnpluggableDrive::Kind kind) {
    const QString mountPoint = sourcePath("Stick");
    auto drive = std::make_unique<UnpluggableDrive>(mountPoint, kind);
    // The section is replaced even when the mount failed, so callers look at skipReason() before
    // using it. The returned drive belongs to the caller.
    section = std::make_shared<SectionModel>(QStringLiteral("stick"), QStringLiteral("Stick"),
                                             mountPoint, std::nullopt, true);
    return drive;
}

QString NotePaneFixture::noticeText() const {
    // A notice can exist while hidden, and its old text must not be reported then.
    return pane->notice() && pane->notice()->isVisible() ? pane->notice()->messageLabel()->text()
                                                         : QString();
}

QStringList NotePaneFixture::unsavedCopies(const QString& name) {
    const QDir local(SourceService::localFolderPath());
    QStringList copies;
    // The name becomes part of a wildcard pattern: "Journal" finds "Journal (unsaved ...).md", and
    // a * or ? in a name would match more. The entries are bare file names, so the folder is
    // joined on below.
    for (const QString& entry : local.entryList({name + " (unsaved *).md"}, QDir::Files)) {
        copies.append(local.filePath(entry));
    }
    return copies;
}

} // namespace quillmar::test
