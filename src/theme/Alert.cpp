/*
 * Runs a message box over the active window in a nested event loop, so events are still handled
 * while the caller waits.
 */
#include "theme/Alert.h"

#include <QApplication>
#include <QMessageBox>

namespace quillmar {

void showAlert(const QString& message, const QString& informativeText) {
    QMessageBox alert(QApplication::activeWindow());
    alert.setText(message);
    alert.setInformativeText(informativeText);
    //: Alert button
    alert.addButton(QCoreApplication::translate("Alert", "OK"), QMessageBox::AcceptRole);
    alert.exec();
}

} // namespace quillmar
