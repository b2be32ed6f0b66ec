#pragma once

#include "storage/NoteSearchOptions.h"
#include "theme/ThemeView.h"

#include <QToolButton>
#include <functional>
#include <utility>
#include <vector>

namespace quillmar {

class SidebarSearchOptionButton;

// The search option toggles (match case, whole word, regular expression) and
// a clear button, at the trailing end of a search capsule. It holds no search
// logic: its owner reads the options through onChange and clears through onClear.
class SidebarSearchControlsView : public ThemeView {
    Q_OBJECT
public:
    enum class Option { matchCase, matchWholeWord, useRegularExpression };
    static constexpr Option AllOptions[] = {Option::matchCase, Option::matchWholeWord,
                                            Option::useRegularExpression};

    explicit SidebarSearchControlsView(QWidget* parent = nullptr);

    std::function<void(NoteSearchOptions)> onChange;
    std::function<void()> onClear;

    NoteSearchOptions options() const { return options_; }
    // Shows the given flags on the toggles.
    void setOptions(NoteSearchOptions options);
    bool showsClearButton() const { return showsClearButton_; }
    // Without the clear button the view is 22 points narrower (its owner also hides it).
    void setShowsClearButton(bool shows);
    // Shows or hides the controls and re-lays out the capsule around them;
    // nothing when the visibility is already as asked.
    void setShown(bool shown);

    const std::vector<std::pair<Option, SidebarSearchOptionButton*>>& buttons() const {
        return buttons_;
    }
    QToolButton* clearButton() const { return clearButton_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void applyTheme() override;

    // Inverts one option, as a click on its toggle does, and reports it.
    void toggle(SidebarSearchOptionButton* sender);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshButtons();
    void layOut();

    NoteSearchOptions options_;
    bool showsClearButton_ = true;
    std::vector<std::pair<Option, SidebarSearchOptionButton*>> buttons_;
    QToolButton* clearButton_;
};

} // namespace quillmar
