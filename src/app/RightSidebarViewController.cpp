#include "app/RightSidebarViewController.h"

#include "assistant/NoteAssistantHistoryStore.h"
#include "chat/ChatViewController.h"
#include "storage/FileModel.h"

#include <QFileInfo>
#include <QVBoxLayout>

namespace quillmar {

RightSidebarViewController::RightSidebarViewController(QObject* parent)
    : ViewController(parent) {
    auto assistant = std::make_unique<ChatViewController>();
    noteAssistant_ = assistant.get();
    addChild(std::move(assistant));
}

RightSidebarViewController::~RightSidebarViewController() = default;

QWidget* RightSidebarViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("rightSidebar"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(noteAssistant_->view());
    noteAssistant_->setUpNoteAssistant();
    noteAssistant_->view()->hide();
    return root;
}

void RightSidebarViewController::openItemDidChange(const std::shared_ptr<FileModel>& file) {
    view();
    std::optional<QUrl> url;
    if (file) {
        const QString suffix = QFileInfo(file->url().path()).suffix().toLower();
        if (suffix == u"md" || suffix == u"kanban")
            url = file->url();
    }
    noteAssistant_->switchNoteAssistant(url);
    noteAssistant_->view()->setVisible(url.has_value());
    noteAssistant_->setNoteAssistantInputEnabled(url.has_value());
    noteAssistant_->updateInputControls();
}

void RightSidebarViewController::saveState() {
    if (const auto& url = noteAssistant_->noteAssistantFileURL())
        NoteAssistantHistoryStore::shared()->saveActiveChat(*noteAssistant_->chatModel(), *url);
}

} // namespace quillmar
