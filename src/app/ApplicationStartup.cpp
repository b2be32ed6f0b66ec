/*
 * Takes the process from its arguments to the running event loop. Arguments become file URLs,
 * which go to an instance already running if there is one; otherwise the services, the delegate
 * and the window are set up here and the files open in it. Later requests from other starts reach
 * the same delegate through a signal. Termination requests, session saves and the normal quit are
 * connected before the loop starts.
 */
#include "app/ApplicationStartup.h"

#include "app/ApplicationVersion.h"
#include "app/MainWindow.h"
#include "app/ServiceInstallation.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignal.h"
#include "platform/core/ApplicationIdentity.h"
#include "platform/core/BackgroundFileWriter.h"
#include "platform/core/UserDefaults.h"
#include "storage/SourceSectionSettings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSessionManager>

namespace quillmar::ApplicationStartup {

namespace {

// The default notes folder is made on first launch so the sidebar shows it;
// a folder the user chose is theirs to create.
void createDefaultNotesFolder() {
    // An unset and an empty setting both count as not chosen. mkpath() also succeeds if the folder
    // exists, so this can run at every launch.
    const auto chosen = UserDefaults::standard()->stringForKey(Settings::iCloudSourcePathKey);
    if (!chosen || chosen->isEmpty()) {
        QDir().mkpath(Settings::iCloudSourcePath());
    }
}

} // namespace

void configure() {
    QApplication::setApplicationName(QStringLiteral("Quillmar"));
    QApplication::setOrganizationDomain(QStringLiteral("corvantis.com"));
    QApplication::setApplicationVersion(applicationVersion());
    QGuiApplication::setDesktopFileName(QString(ApplicationIdentity::identifier));
}

QList<QUrl> filesFromArguments(const QStringList& arguments) {
    QList<QUrl> files;
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) {
            continue;
        }
        const QUrl url(argument);
        const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
        files.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    }
    return files;
}

std::unique_ptr<AppDelegate> launch(const QList<QUrl>& files, AppDelegate::Options options) {
    installServices();
    createDefaultNotesFolder();
    auto delegate = std::make_unique<AppDelegate>(std::move(options));
    delegate->applicationWillFinishLaunching();
    // Files handed in before launching finished wait for the launch steps.
    delegate->openMarkdownFiles(files);
    delegate->window().show();
    delegate->applicationDidFinishLaunching();
    return delegate;
}

int run(QApplication& application) {
    configure();
    const QList<QUrl> files = filesFromArguments(application.arguments().mid(1));
    SingleInstance instance;
    // The process ends only if another instance holds the claim and also took the files; if
    // forwarding fails, it starts normally so that the files are not lost.
    if (!instance.claim() && SingleInstance::forwardToRunningInstance(files)) {
        return 0;
    }
    // Declared after the instance and before the termination object, so the delegate is destroyed
    // while the former still exists.
    const auto delegate = launch(files);
    QObject::connect(&instance, &SingleInstance::openRequested, delegate.get(),
                     [&delegate = *delegate](const QList<QUrl>& urls) {
                         // An empty list means that the application was started again without
                         // files, so the existing window is brought up instead.
                         if (urls.isEmpty()) {
                             delegate.applicationShouldHandleReopen();
                         } else {
                             delegate.openMarkdownFiles(urls);
                         }
                     });
    TerminationSignal termination;
    // No question holds up a termination the system asked for: exit() closes
    // no window, so it cannot be refused.
    QObject::connect(&termination, &TerminationSignal::received, &application,
                     [] { QCoreApplication::exit(0); });
    connectTermination(application, *delegate);
    return QApplication::exec();
}

void connectTermination(QApplication& application, AppDelegate& delegate) {
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &delegate,
                     [&delegate](QSessionManager&) {
                         delegate.saveContent();
                         // The session may end the process without a quit.
                         BackgroundFileWriter::shared().flush();
                     });
    // Qt also emits aboutToQuit when the loop ends through exit(), so a termination signal leads
    // to this step as well.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
}

} // namespace quillmar::ApplicationStartup
