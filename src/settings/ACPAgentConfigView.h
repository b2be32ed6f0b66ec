#pragma once

#include "settings/VendorConfigForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quillmar {

// The form of a custom agent vendor ("acp_" ids): its name, command,
// arguments and extra environment (kept in the keychain), a test that starts
// the agent and completes the protocol handshake, a note on whether the agent
// gets the MCP servers as tools, and the default-vendor switch. Ending the
// editing of any field commits all four.
class ACPAgentConfigView : public VendorConfigForm {
    Q_OBJECT
public:
    explicit ACPAgentConfigView(QObject* parent = nullptr);
    ~ACPAgentConfigView() override;

    void configure(const std::shared_ptr<VendorModel>& vendor) override;
    void refreshToolAccess();
    void commitFields();
    void testAgent();

    QLineEdit* nameTextField() const { return nameTextField_; }
    QLineEdit* commandTextField() const { return commandTextField_; }
    QLineEdit* argumentsTextField() const { return argumentsTextField_; }
    QPlainTextEdit* environmentTextField() const { return environmentTextField_; }
    QPushButton* testButton() const { return testButton_; }
    QLabel* testResultTextField() const { return testResultTextField_; }
    QLabel* toolAccessTextField() const { return toolAccessTextField_; }
    QCheckBox* defaultVendorSwitch() const { return defaultVendorSwitch_; }

protected:
    QWidget* loadView() override;
    // Leaving the environment field ends its editing.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTestResult(const QString& text, const QColor& color);

    QLineEdit* nameTextField_ = nullptr;
    QLineEdit* commandTextField_ = nullptr;
    QLineEdit* argumentsTextField_ = nullptr;
    QPlainTextEdit* environmentTextField_ = nullptr;
    QPushButton* testButton_ = nullptr;
    QLabel* testResultTextField_ = nullptr;
    QLabel* toolAccessTextField_ = nullptr;
    QCheckBox* defaultVendorSwitch_ = nullptr;
};

} // namespace quillmar
