#pragma once

#include "sidebar/NoteSearchQuery.h"
#include "sidebar/views/ContentFinder.h"
#include "sidebar/views/FindField.h"
#include "sidebar/views/FindToolbarView.h"
#include "sidebar/views/SidebarSearchOptionButton.h"
#include "sidebar/views/SidebarSearchView.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QMenu;

namespace quillmar {

class FindToolbarItem;

// The window's find bar: finds and replaces in the document the main pane
// shows, through that document's ContentFinder. It never reads document text
// itself. The main content controller sets targetProvider and contentView and
// calls updateTarget() whenever the shown document changes; the shell puts
// toolbarItem() in the toolbar and sends the Find menu's actions here.
//
// Actions carry the platform's text-finder tags (FindAction).
class ContentFindController : public QObject {
    Q_OBJECT
public:
    enum FindAction {
        ShowFindInterface = 1,
        NextMatch = 2,
        PreviousMatch = 3,
        ReplaceAll = 4,
        Replace = 5,
        ReplaceAndFind = 6,
        SetSearchString = 7,
        ReplaceAllInSelection = 8,
        SelectAll = 9,
        SelectAllInSelection = 10,
        HideFindInterface = 11,
        ShowReplaceInterface = 12,
        HideReplaceInterface = 13,
    };
    // The replace row's height, and its gap below the top of its host.
    static constexpr int ReplaceRowHeight = 34;
    static constexpr int ReplaceRowTop = 6;

    explicit ContentFindController(QObject* parent = nullptr);
    ~ContentFindController() override;

    std::function<ContentFinder*()> targetProvider;
    // The main pane; its width sets the find field's width.
    void setContentView(QWidget* view);
    // Follows the content view's size from now on (and sizes the field once now).
    void observeContentFrame();

    FindToolbarItem* toolbarItem();
    FindToolbarView* findView() const { return findView_; }
    SidebarSearchView* replaceRow() const { return replaceRow_; }
    FindField* replaceField() const { return replaceField_; }
    SidebarSearchOptionButton* replaceButton() const { return replaceButton_; }
    SidebarSearchOptionButton* replaceAllButton() const { return replaceAllButton_; }
    ContentFinder* target() const { return target_; }
    const std::optional<NoteSearchQuery>& query() const { return query_; }
    bool isReplaceRowShown() const;

    // Re-reads the current finder from targetProvider.
    void updateTarget();
    // A Find menu item's action. False when the bar does not serve it (no
    // finder, or the bar's window is not active): the caller passes it on.
    bool performFindPanelAction(int tag);
    // An action of the bar's own buttons and menu items.
    void performFindAction(int tag);
    // Whether the Find menu item with that tag is enabled; none when the bar
    // does not serve it and the caller should ask the focused widget.
    std::optional<bool> validateFindPanelAction(int tag) const;
    // The options menu: previous and next match, and for an editable
    // document the Replace switch.
    std::unique_ptr<QMenu> makeOptionsMenu();

    void showFindInterface(bool replace);
    void closeFindInterface();
    void setReplaceVisible(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void act(int tag);
    void performFinderAction(int tag);
    void performSearch(bool revealing);
    void updateStatus();
    void refreshAvailability();
    void useSelectionForFind();
    void fillFieldFromPasteboard();
    void focusField(FindField* field);
    void alignReplaceRow();
    void updateFieldWidth();
    void showMenu();
    bool handleKey(FindField* field, QKeyEvent* event);
    void scheduleEndOfEditingCheck();
    void buildReplaceRow();
    bool isEditing(const FindField* field) const;
    bool isInWindow() const;

    QPointer<QWidget> contentView_;
    bool observesContentFrame_ = false;
    QPointer<ContentFinder> target_;
    std::optional<NoteSearchQuery> query_;
    // The find view is ours until the toolbar item takes it.
    std::unique_ptr<FindToolbarView> ownedFindView_;
    FindToolbarView* findView_;
    FindToolbarItem* toolbarItem_ = nullptr;
    // The replace row lives in its host view; when a host takes it down with
    // itself, the next showing builds a new one.
    std::unique_ptr<SidebarSearchView> unplacedReplaceRow_;
    QPointer<SidebarSearchView> replaceRow_;
    QPointer<FindField> replaceField_;
    // The two fields as the event filter tells them apart: being destroyed,
    // a field still sends focus events when it and its toolbar are no longer
    // what they were.
    QPointer<QObject> findFieldObject_;
    QPointer<QObject> replaceFieldObject_;
    QPointer<SidebarSearchOptionButton> replaceButton_;
    QPointer<SidebarSearchOptionButton> replaceAllButton_;
    QPointer<QWidget> replaceHost_;
};

} // namespace quillmar
