#pragma once

#include "theme/ThemeView.h"

#include <QLabel>
#include <QToolButton>

namespace quillmar {

class FindField;
class SidebarSearchControlsView;

// The find bar's view in the toolbar. Collapsed it is a magnifier button;
// expanded it is a row with the options menu button, the find field with its
// match counter, the option toggles and a close button. It only lays out and
// styles its parts: the find controller wires and fills them.
class FindToolbarView : public ThemeView {
    Q_OBJECT
public:
    explicit FindToolbarView(QWidget* parent = nullptr);

    QToolButton* searchButton() const { return searchButton_; }
    QToolButton* menuButton() const { return menuButton_; }
    FindField* field() const { return field_; }
    SidebarSearchControlsView* optionsView() const { return optionsView_; }
    QLabel* countLabel() const { return countLabel_; }
    QToolButton* closeButton() const { return closeButton_; }
    QWidget* row() const { return row_; }

    bool isExpanded() const { return isExpanded_; }
    // Switches between the two forms; setting the current value does nothing.
    void setExpanded(bool expanded);
    // The width shared by the field and the counter (the field takes what
    // the counter leaves, at least 20 points).
    int fieldAreaWidth() const;
    void setFieldAreaWidth(int width);

    void applyTheme() override;

private:
    void updateExpandedState();
    void tintButtons();

    QToolButton* searchButton_;
    QToolButton* menuButton_;
    FindField* field_;
    SidebarSearchControlsView* optionsView_;
    QLabel* countLabel_;
    QToolButton* closeButton_;
    QWidget* row_;
    QWidget* fieldArea_;
    bool isExpanded_ = false;
};

} // namespace quillmar
