/*
 * Decides from a file's URL whether the assistant has something to work on, and shows either the
 * chat or the empty-state line. bindToItem() reduces an outline item to a URL or nothing and hands
 * it to bind(), where the chat, the visibility and the input are switched together. Both widgets
 * share one grid cell, so exactly one of them is meant to show.
 */
#include "app/RightSidebarViewController.h"

#include "assistant/NoteAssistantHistoryStore.h"
#include "chat/ChatViewController.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "theme/InterfaceFonts.h"
#include "theme/ThemeService.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

namespace quillmar {

namespace {

// Takes what follows the last dot, so "Plan.v2.MD" gives "md"; a name without a dot gives an empty
// string.
QString lowerSuffix(const QUrl& url) {
    return QFileInfo(url.toLocalFile()).suffix().toLower();
}

} // namespace

RightSidebarViewController::RightSidebarViewController(QObject* parent)
    : ViewController(parent) {
    // The plain pointer is taken before ownership moves to addChild(), and is used from then on
    // without owning the chat.
    auto assistant = std::make_unique<ChatViewController>();
    noteAssistant_ = assistant.get();
    addChild(std::move(assistant));
}

RightSidebarViewController::~RightSidebarViewController() = default;

QWidget* RightSidebarViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("rightSidebar"));
    root->setAutoFillBackground(true);
    // The chat fills the pane; the empty-state line sits across its middle.
    auto* layout = new QGridLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(noteAssistant_->view(), 0, 0);
    noteAssistant_->setUpNoteAssistant();

    //: Assistant sidebar empty state
    emptyStateLabel_ = new QLabel(tr("Open a note or kanban board to use the assistant."), root);
    emptyStateLabel_->setObjectName(QStringLiteral("emptyStateLabel"));
    emptyStateLabel_->setAlignment(Qt::AlignCenter);
    emptyStateLabel_->setWordWrap(true);
    emptyStateLabel_->setFont(interfaceFont(Settings::interfaceFontOption(), 13.0, QFont::Normal));
    // Two lines at most.
    emptyStateLabel_->setMaximumHeight(2 * emptyStateLabel_->fontMetrics().lineSpacing() + 4);
    // Same cell as the chat. The vertical alignment keeps the label at its own height in the
    // middle instead of stretching it over the pane.
    layout->addWidget(emptyStateLabel_, 0, 0, Qt::AlignVCenter);
    // Going through bind() makes the visibility, the input and currentURL_ agree from the start.
    // The label must exist by now, or the visibility would be skipped.
    bind(std::nullopt);
    return root;
}

void RightSidebarViewController::applyTheme() {
    ViewController::applyTheme();
    // The label does not exist before loadView() has run.
    if (!isViewLoaded())
        return;
    const ThemeService& theme = ThemeService::shared();
    QPalette background = view()->palette();
    background.setColor(QPalette::Window, theme.color(ThemeColorKey::sidebarBackground));
    view()->setPalette(background);
    QPalette label = emptyStateLabel_->palette();
    label.setColor(QPalette::WindowText, theme.color(ThemeColorKey::secondaryTextColor));
    emptyStateLabel_->setPalette(label);
}

bool RightSidebarViewController::isSupported(const std::optional<QUrl>& url) {
    if (!url)
        return false;
    const QFileInfo info(url->toLocalFile());
    const QString suffix = lowerSuffix(*url);
    // isDir() looks at the disk, so a folder called "a.md" is refused, and so is a ".kanban" path
    // that is missing or a plain file. A ".md" path is accepted without checking that it exists.
    if (info.isDir())
        return suffix == u"kanban";
    return suffix == u"md";
}

void RightSidebarViewController::bindToItem(const std::optional<TreeItem>& item) {
    std::optional<QUrl> url;
    if (item) {
        if (const auto* file = std::get_if<std::shared_ptr<FileModel>>(&*item)) {
            url = (*file)->url();
        } else if (const auto* folder = std::get_if<std::shared_ptr<FolderModel>>(&*item)) {
            // The root folder is left out even when its name ends in ".kanban".
            const QUrl folderURL = (*folder)->url();
            if (!(*folder)->isRoot() && lowerSuffix(folderURL) == u"kanban" &&
                QFileInfo(folderURL.toLocalFile()).isDir())
                url = folderURL;
        }
    }
    // Also called without a URL, so choosing a plain folder clears the previous binding.
    bind(url);
}

void RightSidebarViewController::bind(const std::optional<QUrl>& url) {
    currentURL_ = url;
    const bool supported = isSupported(url);
    // An unsupported URL reaches the assistant as none, while currentURL_ still keeps it.
    noteAssistant_->switchNoteAssistant(supported ? url : std::nullopt);
    // Before the view is loaded there is no label, and asking for the visibility can wait:
    // loadView() sets it.
    if (emptyStateLabel_) {
        noteAssistant_->view()->setVisible(supported);
        emptyStateLabel_->setVisible(!supported);
    }
    noteAssistant_->setNoteAssistantInputEnabled(supported);
    noteAssistant_->updateInputControls();
}

void RightSidebarViewController::saveActiveChat() {
    // Without a bound file there is no history to write to.
    if (!noteAssistant_->isNoteAssistant())
        return;
    if (const auto& url = noteAssistant_->noteAssistantFileURL())
        NoteAssistantHistoryStore::shared()->saveActiveChat(*noteAssistant_->chatModel(), *url);
}

} // namespace quillmar
