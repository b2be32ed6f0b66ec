#include "app/ApplicationStartup.h"
#include "platform/core/OpenSslCleanup.h"

#include <QApplication>

// Process entry: hands the command-line arguments to the application and exits
// with its result.
int main(int argc, char* argv[]) {
    quillmar::leaveOpenSslCleanupToProcessExit();
    QApplication application(argc, argv);
    return quillmar::ApplicationStartup::run(application);
}
