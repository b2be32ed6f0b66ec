#pragma once

#include <QWidget>

class QButtonGroup;
class QToolButton;

namespace quillmar {

// The toolbar's Notes/Hub switch: two buttons of which exactly one is
// checked. A click reports the chosen section; update() shows the section
// the window is in and the Hub's new-message dot.
class SectionSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit SectionSwitcher(QWidget* parent = nullptr);

    // 0 for Notes, 1 for the Hub.
    int selectedIndex() const;
    QToolButton* notesButton() const { return notes_; }
    QToolButton* hubButton() const { return hub_; }
    bool showsDot() const { return showsDot_; }

    // Checks the shown section's button; the dot marks unseen Hub messages
    // and only shows while the notes section is shown.
    void update(bool isHubSelected, bool hasUnseenHubMessages);
    // Draws the icons again in the theme's colours.
    void applyTheme();

signals:
    void sectionChosen(bool isHub);

private:
    QIcon hubSectionImage(bool withDot) const;

    QButtonGroup* group_;
    QToolButton* notes_;
    QToolButton* hub_;
    bool showsDot_ = false;
};

} // namespace quillmar
