#pragma once

#include "sidebar/outline/SpaceOutline.h"
#include "theme/ViewController.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;

namespace quillmar {

class SidebarSearchControlsView;
class SidebarSearchScrollView;
class SidebarSearchView;
struct Notification;

// The left pane of the main window, with two sections switched in place:
//   - notes: the source outline, with the search field floating over its
//     bottom (the search option toggles at the field's end while it holds
//     text) and a round Add button beside the field;
//   - Hub: the Hub's navigation list, only while the user has not hidden
//     the Hub.
// It lays the pane out, paints the theme's sidebar colour, moves the focus to
// the search and opens the settings on the sources page.
//
// Layout, in the view's coordinates, W and H its size: the search field is
// 16 points from the leading edge, 12 above the bottom, W - 76 wide and 36
// high; the Add button (36 x 36) sits 8 points after it; the outline fills
// the pane below the top inset (the view's top contents margin) and scrolls
// on under both; the Hub list fills the pane above 41 points from the
// bottom. Right to left, the two controls change sides.
class LeftSidebarViewController : public ViewController {
    Q_OBJECT
public:
    explicit LeftSidebarViewController(QObject* parent = nullptr,
                                       SpaceOutline::SectionsProvider sections = {});
    ~LeftSidebarViewController() override;

    // The parts of the pane; the view is loaded first.
    SpaceOutline* fileOutline();
    SidebarSearchView* searchView();
    QLineEdit* searchField();
    SidebarSearchControlsView* searchControls();
    // The application gives it the Add menu.
    QToolButton* addButton();
    SidebarSearchScrollView* outlineScrollView();
    ViewController* hubNavigationViewController() const { return hubNavigation_; }
    // Puts the Hub's list in the Hub section's place.
    void setHubNavigationViewController(std::unique_ptr<ViewController> controller);

    // Called with true when the Hub section is shown, false when the notes
    // section is, whenever that changes.
    std::function<void(bool isHub)> onSectionChanged;
    bool isHubSelected() const { return isHubSelected_; }

    // Shows the Hub section, unless the user has hidden the Hub, or the notes
    // section.
    void selectSection(bool isHub);
    // Puts the keyboard focus into the search of the shown section.
    void focusSearch();
    // Opens the settings window on its sources page.
    void addNoteSource();

    void setUpAppearance() override;
    void applyTheme() override;
    // Places the pane's parts (see the class comment).
    void layoutSidebar();

protected:
    QWidget* loadView() override;
    void viewDidLayout() override;

private:
    void setUpAddButton();
    void setUpSearchControls();
    void settingsDidChange(const Notification& notification);

    SpaceOutline::SectionsProvider sections_;
    QPointer<SpaceOutline> fileOutline_;
    QPointer<SidebarSearchView> searchView_;
    QPointer<QLineEdit> searchField_;
    QPointer<QLabel> searchIcon_;
    QPointer<SidebarSearchControlsView> searchControls_;
    QPointer<QToolButton> addButton_;
    QPointer<SidebarSearchView> addButtonCapsule_;
    SidebarSearchScrollView* outlineScrollView_ = nullptr;
    ViewController* hubNavigation_ = nullptr;
    bool isHubSelected_ = false;
    QList<QPointer<QWidget>> notesSubviews_;
};

} // namespace quillmar
