#pragma once

#include "storage/TreeItem.h"
#include "theme/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <optional>

namespace quillmar {

class ChatViewController;

// The right sidebar: the note assistant, one chat pane for the whole run,
// bound to the note or board open in the main pane. Anything else (a chat
// file, a folder, another file, nothing) shows a line saying what to open,
// with the assistant hidden and its input switched off. Each note or board
// keeps its own chats in the assistant history. Main thread only.
class RightSidebarViewController : public ViewController {
    Q_OBJECT

public:
    explicit RightSidebarViewController(QObject* parent = nullptr);
    ~RightSidebarViewController() override;

    ChatViewController& noteAssistant() const { return *noteAssistant_; }
    QLabel* emptyStateLabel() const { return emptyStateLabel_; }
    // The URL given last to bind(), supported or not.
    const std::optional<QUrl>& currentURL() const { return currentURL_; }

    // Whether the assistant works on url: a note (".md", in any case) or a
    // board package (an existing ".kanban" folder).
    static bool isSupported(const std::optional<QUrl>& url);

    // An item chosen in the sources outline: a file, or a board package
    // folder; anything else binds nothing.
    void bindToItem(const std::optional<TreeItem>& item);
    // The file the main pane shows (none: nothing). Saves the previous
    // note's chat and shows the stored chat of the new one.
    void bind(const std::optional<QUrl>& url);
    // Writes the shown chat to the bound note's history.
    void saveActiveChat();

    void applyTheme() override;

protected:
    QWidget* loadView() override;

private:
    ChatViewController* noteAssistant_;
    QPointer<QLabel> emptyStateLabel_;
    std::optional<QUrl> currentURL_;
};

} // namespace quillmar
