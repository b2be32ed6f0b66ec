#include "ApplicationFixture.h"

#include "app/ApplicationStartup.h"
#include "hub/HubServerAddress.h"
#include "hub/HubService.h"
#include "platform/core/BackgroundFileWriter.h"
#include "platform/core/Dispatch.h"
#include "storage/SourceService.h"
#include "theme/ThemeService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace quillmar::test {

namespace {

// The shared theme and Hub services keep the settings they were made with, so
// they are made once for the program, from a file of their own: the light
// appearance, and a Hub without a server so that no test reaches a network.
class SharedServicesEnvironment : public testing::Environment {
public:
    void SetUp() override {
        qputenv("QUILLMAR_COLOR_SCHEME", "light");
        UserDefaults::setStandard(
            std::make_shared<UserDefaults>(folder_.filePath(QStringLiteral("defaults.json"))));
        ThemeService::shared().start();
        (void)UserDefaults::standard()->setObject(QString(HubServerAddress::key), QString());
        (void)HubService::shared();
        UserDefaults::setStandard(nullptr);
    }

private:
    TemporaryFolder folder_;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new SharedServicesEnvironment);

// Where the application finds its own and the user's files.
const std::pair<const char*, const char*> homeVariables[] = {
    {"HOME", ""},
    {"XDG_CONFIG_HOME", "/.config"},
    {"XDG_DATA_HOME", "/.local/share"},
    {"XDG_CACHE_HOME", "/.cache"},
    {"XDG_STATE_HOME", "/.local/state"},
};

// Forgets the process-wide state that follows the home folder.
void forgetHomeState() {
    UserDefaults::setStandard(nullptr);
    SourceService::shared().reset();
}

} // namespace

void ApplicationFixture::SetUp() {
    ASSERT_TRUE(home_.isValid());
    for (const auto& [name, suffix] : homeVariables) {
        savedEnvironment_.append(
            {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        const QString path = home_.path() + QLatin1StringView(suffix);
        QDir().mkpath(path);
        qputenv(name, path.toLocal8Bit());
    }
    forgetHomeState();
    // No test reaches the Hub's real server; a test points it at its own.
    (void)defaults()->setObject(QString(HubServerAddress::key), QString());
}

void ApplicationFixture::TearDown() {
    if (app_) {
        quit();
        app_.reset();
    }
    // What this test's background work still has to tell (a conflict copy
    // kept once a save's displaced bytes were read) arrives now, with nobody
    // left to tell, rather than in the next test's window as news of files
    // that are not its own.
    if (QThreadPool* pool = dispatch::backgroundPool()) {
        pool->waitForDone(hangGuardMs);
    }
    QCoreApplication::sendPostedEvents();
    // What was asked to be written lands in this home folder before it goes.
    BackgroundFileWriter::shared().flush();
    for (const auto& [name, value] : savedEnvironment_) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
    forgetHomeState();
}

AppDelegate& ApplicationFixture::launch(const QList<QUrl>& files, AppDelegate::Options options) {
    if (!options.showAlert) {
        options.showAlert = [this](const QString& message, const QString& text) {
            alerts.append({message, text});
        };
    }
    if (!options.confirmQuit) {
        options.confirmQuit = [this](const QString& message, const QString& text) {
            quitQuestions.append({message, text});
            return quitsWithoutUnsavedEdits;
        };
    }
    ApplicationStartup::configure();
    app_ = ApplicationStartup::launch(files, std::move(options));
    return *app_;
}

AppDelegate& ApplicationFixture::relaunch(const QList<QUrl>& files) {
    quit();
    app_.reset();
    forgetHomeState();
    return launch(files);
}

void ApplicationFixture::quit() {
    app_->applicationWillTerminate();
}

QUrl ApplicationFixture::writeFile(const QString& relativePath, const QByteArray& bytes) const {
    const QString path = home_.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
    }
    return QUrl::fromLocalFile(path);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

testing::AssertionResult holdsInOrder(const QString& text, const QStringList& words) {
    qsizetype after = 0;
    for (const QString& word : words) {
        const qsizetype at = text.indexOf(word, after);
        if (at < 0) {
            return testing::AssertionFailure()
                   << word.toStdString() << " missing or out of order in\n"
                   << text.toStdString();
        }
        after = at + word.size();
    }
    return testing::AssertionSuccess();
}

QByteArray readFile(const QUrl& url) {
    return readFile(url.toLocalFile());
}

} // namespace quillmar::test
