#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace quillmar {

// Stands in for a file that has no preview of its own: the file's icon, its
// name and a button to open it with the desktop's default application.
class FileIconPreviewWidget : public QWidget {
    Q_OBJECT
public:
    explicit FileIconPreviewWidget(const QString& path, QWidget* parent = nullptr);
    ~FileIconPreviewWidget() override;

    QLabel* nameLabel() const { return nameLabel_; }
    QPushButton* openButton() const { return openButton_; }

signals:
    // The user asked to open the file with the default application.
    void openRequested();

private:
    QLabel* nameLabel_;
    QPushButton* openButton_;
};

} // namespace quillmar
