#pragma once

#include "theme/ViewController.h"

#include <QString>
#include <functional>

class QLineEdit;
class QPushButton;

namespace quillmar {

// The hex editor in a colour row's popover: a field for "RRGGBB" or
// "RRGGBBAA", Save (Return) and Cancel (Escape). Save passes the normal form
// and is possible only while the text has one.
class ThemeHexColorViewController : public ViewController {
    Q_OBJECT
public:
    explicit ThemeHexColorViewController(const QString& hex, QObject* parent = nullptr);
    ~ThemeHexColorViewController() override;

    std::function<void(const QString& normalizedHex)> onSave;
    std::function<void()> onCancel;

    QLineEdit* hexField() const { return hexField_; }
    QPushButton* saveButton() const { return saveButton_; }

    void saveColor();
    void cancelColor();

protected:
    QWidget* loadView() override;
    void viewDidAppear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* hexField_;
    QPushButton* saveButton_;
    QString hex_;
};

} // namespace quillmar
