#pragma once

#include <QLineEdit>
#include <memory>

namespace quillmar {

class FileModel;

// The name of a chat file above its messages; editing it renames the file.
// It follows renames made elsewhere (a chat's automatic title, the outline).
// Main thread only.
class ChatTitleField : public QLineEdit {
    Q_OBJECT

public:
    explicit ChatTitleField(QWidget* parent = nullptr);

    // The chat file shown (none: the field is empty and does nothing).
    void setFileModel(std::shared_ptr<FileModel> fileModel);
    // Renames the file to the typed name when it differs from its name;
    // afterwards (also after a failure) the field shows the file's name. A
    // failure is told in an alert with the rename's reason.
    void renameChatAction();

private:
    void showFileName();

    std::shared_ptr<FileModel> fileModel_;
};

} // namespace quillmar
