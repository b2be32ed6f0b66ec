#pragma once

#include "theme/ViewController.h"

#include <memory>

namespace quillmar {

class ChatViewController;
class FileModel;

// The right sidebar: the note assistant, bound to the note or board open in
// the main pane. With anything else open (or nothing) the assistant is
// hidden and its input switched off. Main thread only.
class RightSidebarViewController : public ViewController {
    Q_OBJECT

public:
    explicit RightSidebarViewController(QObject* parent = nullptr);
    ~RightSidebarViewController() override;

    ChatViewController& noteAssistant() const { return *noteAssistant_; }
    // The main pane shows another item (or none).
    void openItemDidChange(const std::shared_ptr<FileModel>& file);
    // Writes the shown chat to the bound note's history.
    void saveState();

protected:
    QWidget* loadView() override;

private:
    ChatViewController* noteAssistant_;
};

} // namespace quillmar
