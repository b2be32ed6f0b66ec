#pragma once

#include "ApplicationFixture.h"
#include "HandPointer.h"

#include <QModelIndex>
#include <QStringList>
#include <string>

class QLineEdit;

namespace quillmar {
class NoteTextView;
class SpaceOutline;
} // namespace quillmar

namespace quillmar::test {

// The left sidebar of the running application under a window manager, used
// with the real pointer and keyboard as a person uses it.
class SidebarHandTest : public ApplicationFixture {
protected:
    void SetUp() override;

    SpaceOutline& outline() const;
    // The shown row of the file or folder at the path; invalid while it has
    // none.
    QModelIndex rowAt(const QString& path) const;
    QStringList selectedPaths() const;
    // The file the main pane shows.
    QString openedPath() const;
    // The text of the note the main pane shows; none while it shows none.
    NoteTextView* shownText() const;
    // Whether the widget, or one inside it, has the keyboard focus.
    static bool keysAreIn(const QWidget* widget);
    // The class of the widget with the keyboard focus, for messages.
    static std::string keyHolder();

    // Launches, shows the window, waits until it is active and the rows of
    // the paths show.
    void launchShown(const QStringList& paths);
    bool clickRow(const QModelIndex& row, int button = 1) const;
    // Opens the note with a click on its row and waits until the main pane
    // shows it.
    void openFromSidebar(const QString& path) const;
    // Opens the row's menu with a right click and chooses the item at the
    // end of the titles.
    bool chooseFromRowMenu(const QModelIndex& row, const QStringList& titles) const;
    // Opens the item through the quick-open panel: Ctrl+P, its name (which
    // no other item's holds) and Return.
    void openQuickly(const QString& name);
    // The inline rename field, while a name is edited.
    QLineEdit* renameField() const;
    // Whether the part of the outline a person sees shows all of the rect
    // (viewport coordinates): inside the viewport and clear of the search
    // field floating over its bottom.
    bool isInView(const QRect& rect) const;

    HandPointer hand;
};

} // namespace quillmar::test
