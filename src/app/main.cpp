#include "app/ServiceInstallation.h"

#include <QApplication>
#include <QMainWindow>

// Process entry: hands the command-line arguments to the application and exits
// with its result.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmar"));
    QApplication::setOrganizationDomain(QStringLiteral("corvantis.com"));
    quillmar::installServices();

    QMainWindow window;
    //: Main window title
    window.setWindowTitle(QCoreApplication::translate("MainWindow", "Quillmar"));
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}
