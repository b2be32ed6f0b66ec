#pragma once

#include <QFrame>
#include <QStringList>

class QLineEdit;
class QListWidget;

namespace quillmar {

// The emoji picker of the sidebar and the sources settings page, standing in
// for a system character palette, which Linux desktops lack: a popup with a
// search field over a grid of emoji (the emoji catalog), narrowed as the user
// types to the emoji whose names match. An emoji typed or pasted into the
// field is offered first. A click on an emoji, or Return on the highlighted
// one (the first by default), chooses it and closes the popup; Escape and a
// click outside close it without a choice.
//
// It is a popup window with the given widget's window as its transient
// parent and is placed inside that window, so it also works on Wayland.
// Deletes itself when closed.
class EmojiChooser : public QFrame {
    Q_OBJECT
public:
    explicit EmojiChooser(QWidget* parent);

    // Shows the popup under the anchor (a rectangle in the parent's
    // coordinates), moved as needed to lie inside the parent's window, and
    // puts the keyboard focus into its search field.
    void popUp(const QRect& anchor);

    QLineEdit* searchField() const { return searchField_; }
    QListWidget* grid() const { return grid_; }
    // The emoji of the grid, in order.
    QStringList shownEmoji() const;
    // Chooses the emoji in the grid's row, as a click does.
    void choose(int row);

signals:
    void emojiChosen(const QString& emoji);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMatches(const QString& query);

    QLineEdit* searchField_;
    QListWidget* grid_;
};

} // namespace quillmar
