#pragma once

#include "markdown/MDFileLinkResolver.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QRect>
#include <functional>
#include <variant>

class QLabel;

namespace quillmar {

class LinkedFileAutocompleteRow;

// One row of the linked-file autocompletion: an existing note, or a note to
// create under the typed name.
struct LinkedFileCreateAction {
    QString name;
    friend bool operator==(const LinkedFileCreateAction&, const LinkedFileCreateAction&) = default;
};
using LinkedFileAutocompleteAction = std::variant<MDLinkedFileMatch, LinkedFileCreateAction>;

// The list of matching notes shown below the caret while a wiki link is
// typed. It lives inside the owner window, never takes the focus, and while
// shown it takes Up, Down, Return, Enter and Escape from the window's key
// events; every other key goes on to the editor. A click outside it closes it
// and still reaches what was clicked, as does the window going inactive.
// The owner makes a new one whenever the offered rows change. It is a rounded
// panel with a hairline outline, its rows rounded too, in the colours of the
// current light or dark theme. Main thread only.
class FileFinderWindow : public QFrame {
    Q_OBJECT
public:
    static constexpr int width = 340;
    static constexpr int rowWidth = 328;
    static constexpr int rowHeight = 30;
    static constexpr int rowSpacing = 2;
    static constexpr int inset = 6;
    // Between the caret and the list, and between the list and the window's edges.
    static constexpr int anchorGap = 4;
    static constexpr int edgeMargin = 8;
    static constexpr qreal cornerRadius = 6;
    static constexpr qreal rowCornerRadius = 4;

    FileFinderWindow(QList<LinkedFileAutocompleteAction> actions, QWidget* ownerWindow);
    ~FileFinderWindow() override;

    // Called with the chosen row (Return, Enter or a click); the list stays
    // until the owner dismisses it.
    std::function<void(const LinkedFileAutocompleteAction&)> onSelect;
    // Called once per showing when the list closes.
    std::function<void()> onDismiss;

    // Shows the list below the caret rectangle (in the owner window's
    // coordinates), or above it when there is no room below.
    void show(const QRect& anchorRect);
    void dismiss();
    bool isShowed() const { return isShowed_; }

    const QList<LinkedFileAutocompleteAction>& actions() const { return actions_; }
    int selectedIndex() const { return selectedIndex_; }
    QLabel* rowLabel(int index) const;
    static QString title(const LinkedFileAutocompleteAction& action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void select(int index);
    void highlightRows();
    bool handleKey(int key);

    QList<LinkedFileAutocompleteAction> actions_;
    QList<LinkedFileAutocompleteRow*> rows_;
    QPointer<QWidget> ownerWindow_;
    int selectedIndex_ = 0;
    bool isShowed_ = false;
};

} // namespace quillmar
