/*
 * Builds a set of replaceable functions through which media code talks to the user. standard()
 * fills them with real message boxes and a file panel, and shared() keeps one such set for the
 * process. The two confirmations block and return the answer, whereas the file panel returns at
 * once and delivers its result later through a callback.
 */
#include "widgets/MDMediaDialogs.h"

#include "theme/Alert.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace quillmar {

MDMediaDialogs MDMediaDialogs::standard() {
    MDMediaDialogs dialogs;
    dialogs.showError = [](const QString& text) {
        //: Alert title
        showAlert(QCoreApplication::translate("MDMediaViewController", "Error"), text);
    };
    dialogs.confirmDeletion = [](const QString& fileName) {
        // With no active window the parent is null and the alert stands on its own.
        QMessageBox alert(QApplication::activeWindow());
        alert.setIcon(QMessageBox::Warning);
        //: Delete media alert
        alert.setText(
            QCoreApplication::translate("MDMediaViewController", "Delete Media Attachment?"));
        //: Delete media alert
        alert.setInformativeText(QCoreApplication::translate(
                                     "MDMediaViewController",
                                     "Do you want to move \"%1\" to the Trash, or only remove the "
                                     "reference to it?")
                                     .arg(fileName));
        //: Alert button
        QPushButton* trash =
            alert.addButton(QCoreApplication::translate("MDMediaViewController", "Move to Trash"),
                            QMessageBox::AcceptRole);
        //: Alert button
        QPushButton* reference = alert.addButton(
            QCoreApplication::translate("MDMediaViewController", "Remove Reference"),
            QMessageBox::ActionRole);
        //: Alert button
        alert.addButton(QCoreApplication::translate("MDMediaViewController", "Cancel"),
                        QMessageBox::RejectRole);
        // Runs a nested event loop until the user answers, so other events are handled before this
        // returns.
        alert.exec();
        // The clicked button is compared, not the result code. Cancelling, or closing the alert
        // with Escape, matches neither button and falls through to cancel, which touches nothing.
        if (alert.clickedButton() == trash)
            return DeletionChoice::moveToTrash;
        if (alert.clickedButton() == reference)
            return DeletionChoice::removeReference;
        return DeletionChoice::cancel;
    };
    dialogs.confirmTrashingReplaced = [](const QString& fileName) {
        QMessageBox alert(QApplication::activeWindow());
        alert.setIcon(QMessageBox::Information);
        //: Delete media alert
        alert.setText(
            QCoreApplication::translate("MDMediaViewController", "Move Replaced Media to Trash?"));
        //: Delete media alert
        alert.setInformativeText(QCoreApplication::translate(
                                     "MDMediaViewController",
                                     "\"%1\" is no longer used by this attachment. Do you want to "
                                     "move it to the Trash, or keep the file?")
                                     .arg(fileName));
        //: Alert button
        QPushButton* trash =
            alert.addButton(QCoreApplication::translate("MDMediaViewController", "Move to Trash"),
                            QMessageBox::AcceptRole);
        //: Alert button
        alert.addButton(QCoreApplication::translate("MDMediaViewController", "Keep File"),
                        QMessageBox::RejectRole);
        alert.exec();
        // Only an explicit click on the trash button gives true; dismissing the alert keeps the
        // file.
        return alert.clickedButton() == trash;
    };
    dialogs.chooseMediaFile = [](QWidget* parent, const QString& folder,
                                 const QStringList& extensions,
                                 std::function<void(const QUrl&)> chosen) {
        // The panel outlives this function, so it is made on the heap and deletes itself when
        // closed. It is attached to the parent's top-level window, or to none without a parent.
        auto* panel = new QFileDialog(parent ? parent->window() : nullptr);
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setFileMode(QFileDialog::ExistingFile);
        if (!folder.isEmpty())
            panel->setDirectory(folder);
        QStringList patterns;
        // Extensions come without a dot: png and jpg become "*.png *.jpg" inside the filter's
        // parentheses.
        for (const QString& extension : extensions)
            patterns << QStringLiteral("*.") + extension;
        //: Media file panel filter
        panel->setNameFilter(QCoreApplication::translate("MDMediaViewController", "Media (%1)")
                                 .arg(patterns.join(u' ')));
        // The lambda owns the callback and lives as long as the panel's connection, so whatever
        // the callback captures must stay valid until then. Cancelling selects no URL, and the
        // callback is then not called at all.
        QObject::connect(panel, &QFileDialog::urlSelected, panel,
                         [chosen = std::move(chosen)](const QUrl& url) {
                             if (!url.isEmpty())
                                 chosen(url);
                         });
        // Shows the panel without waiting for it, unlike the alerts above.
        panel->open();
    };
    return dialogs;
}

MDMediaDialogs& MDMediaDialogs::shared() {
    // Made on the first call. Callers get a reference to the set itself, so a function replaced
    // there is replaced for everyone who uses shared(); standard() still returns a fresh set.
    static MDMediaDialogs dialogs = standard();
    return dialogs;
}

} // namespace quillmar
