#pragma once

#include "app/AppDelegate.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <memory>

class QApplication;

namespace quillmar::ApplicationStartup {

// Names the running application: name, organisation, version and the
// desktop entry it belongs to.
void configure();

// The files named on a command line (the program's own name excluded),
// made absolute against the current folder.
QList<QUrl> filesFromArguments(const QStringList& arguments);

// The start-up of the application after the single-instance check: installs
// the services, creates the default notes folder, builds the delegate and
// its window, runs the launch steps with the files handed in and shows the
// window. The tests start the application through this very function.
std::unique_ptr<AppDelegate> launch(const QList<QUrl>& files, AppDelegate::Options options = {});

// Saves what is pending when the desktop session ends, and runs the
// delegate's termination steps when the event loop ends (the Quit command,
// the last window closed, SIGTERM).
void connectTermination(QApplication& application, AppDelegate& delegate);

// What quillmar runs: hands the files to a running Quillmar and returns 0,
// or launches, serves later launches, flushes on quit, SIGTERM and the end
// of the desktop session, and returns the event loop's result.
int run(QApplication& application);

} // namespace quillmar::ApplicationStartup
