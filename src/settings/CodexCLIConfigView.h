#pragma once

#include "settings/VendorConfigForm.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillmar {

struct CodexCLIStatus;

// The form of the "codex_cli" vendor: whether the Codex program was found,
// where, its version and sign-in state; its path (empty: detect it); sign-in
// and sign-out; the default model from the program's list; the default-vendor
// switch. Answers are tagged with a request number and the path they were
// asked for, and dropped when either is no longer current.
class CodexCLIConfigView : public VendorConfigForm {
    Q_OBJECT
public:
    explicit CodexCLIConfigView(QObject* parent = nullptr);
    ~CodexCLIConfigView() override;

    void configure(const std::shared_ptr<VendorModel>& vendor) override;
    void refreshStatus();
    void refreshModels();
    void populateModels(const QStringList& ids);
    // Stores the path field's text as the path; true when the path changed
    // (answers still in flight for the old path are then stale).
    bool applyPathField();
    void selectModel();
    void login();
    void logout();
    // The path field's editing ended.
    void pathAction();
    void refreshAction();

    QLabel* statusValue() const { return statusValue_; }
    QLabel* versionValue() const { return versionValue_; }
    QLabel* pathValue() const { return pathValue_; }
    QLineEdit* pathField() const { return pathField_; }
    QComboBox* modelPopup() const { return modelPopup_; }
    QCheckBox* defaultSwitch() const { return defaultSwitch_; }
    QPushButton* loginButton() const { return loginButton_; }
    QPushButton* logoutButton() const { return logoutButton_; }
    QPushButton* refreshButton() const { return refreshButton_; }

protected:
    QWidget* loadView() override;

private:
    void showStatus(const CodexCLIStatus& status, int number, const QString& path);
    void runAccountCommand(const QString& argument, const QString& statusText);

    int statusRequestID_ = 0;
    int modelRequestID_ = 0;
    QLabel* statusValue_ = nullptr;
    QLabel* versionValue_ = nullptr;
    QLabel* pathValue_ = nullptr;
    QLineEdit* pathField_ = nullptr;
    QComboBox* modelPopup_ = nullptr;
    QCheckBox* defaultSwitch_ = nullptr;
    QPushButton* loginButton_ = nullptr;
    QPushButton* logoutButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
};

} // namespace quillmar
