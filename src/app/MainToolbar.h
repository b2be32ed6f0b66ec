#pragma once

#include "app/ItemToolbar.h"

#include <functional>

class QSplitter;

namespace quillmar {

class MainMenu;

// The main window's toolbar in the notes section. It starts as the window's
// own toolbar (the left-sidebar toggle, a flexible space, the right-sidebar
// toggle); setUp() adds the shell's items, and the update operations keep the
// items that come and go in step with the application:
//
//   left toggle, [section], [install update], separator, back, forward,
//   space, [find], flexible space, secret content, [insert], zoom out,
//   zoom in, right toggle
//
// Items that do what a menu command does share that command's action, so one
// validation enables both.
class MainToolbar : public ItemToolbar {
    Q_OBJECT
public:
    static inline const QString secretContent = prefix + QLatin1StringView("secretContent");
    static inline const QString noteInsert = prefix + QLatin1StringView("noteInsert");
    static inline const QString noteZoomOut = prefix + QLatin1StringView("noteZoomOut");
    static inline const QString noteZoomIn = prefix + QLatin1StringView("noteZoomIn");
    static inline const QString sidebarSeparator = prefix + QLatin1StringView("sidebarSeparator");
    static inline const QString back = prefix + QLatin1StringView("back");
    static inline const QString forward = prefix + QLatin1StringView("forward");
    static inline const QString find = prefix + QLatin1StringView("find");
    static inline const QString rightSidebarToggle = prefix + QLatin1StringView("rightSidebar");

    // What the items follow.
    struct State {
        std::function<bool()> isHubHidden;
        std::function<bool()> supportsMarkdownInsertion;
        std::function<bool()> isSecretContent;
        // The find bar's item; none while there is no find bar.
        std::function<QAction*()> findItem;
    };

    MainToolbar(MainMenu& menu, QSplitter& splitView, State state, QWidget* parent = nullptr);

    // Adds the shell's items that are missing (see the class comment).
    void setUp();

    // Where an item goes after the first anchor present: right after it;
    // with no anchor present, at position 3 (or the end when shorter).
    int insertionIndex(const QStringList& anchors) const;

    // The section switch is there exactly while the Hub is not hidden.
    void updateSectionItem();
    // The insert item is there exactly while the open document takes
    // markdown insertions: right before zoom out, else after secret content.
    void updateInsertMarkdownItem();
    // The same on the next turn of the event loop, once, when it would
    // change anything; onInsertItemUpdated runs after it.
    void scheduleInsertMarkdownItemUpdate();
    std::function<void()> onInsertItemUpdated;
    // The filler right before Back: the tracking separator while the left
    // pane shows, a plain space while it is hidden; never a second filler.
    void updateBackButtonSeparator();
    // A closed lock for secret content, an open one otherwise.
    void updateSecretContentItem();

    // Draws the symbols again in the theme's colours.
    void applyTheme();

protected:
    QAction* makeItem(const QString& identifier) override;

private:
    MainMenu& menu_;
    QSplitter& splitView_;
    State state_;
    bool isInsertItemUpdateScheduled_ = false;
};

} // namespace quillmar
