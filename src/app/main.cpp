#include "app/ApplicationStartup.h"

#include <QApplication>

// Process entry: hands the command-line arguments to the application and exits
// with its result.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    return quillmar::ApplicationStartup::run(application);
}
