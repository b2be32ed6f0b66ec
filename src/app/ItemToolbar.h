#pragma once

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QToolBar>
#include <optional>

class QToolButton;

namespace quillmar {

class SectionSwitcher;

// A toolbar whose items carry identifiers and come and go while the
// application runs. Each toolbar makes its items on request (makeItem) and
// deletes, when they are removed, the ones it made; shared items (the menu
// commands' actions, the find bar) are only taken out. The two toolbars of
// the main window both show the Notes/Hub switch and, while an update is
// ready, the install-update button.
class ItemToolbar : public QToolBar {
    Q_OBJECT
public:
    static constexpr QLatin1StringView prefix{"com.corvantis.quillmar.toolbar."};
    static inline const QString installUpdate = prefix + QLatin1StringView("installUpdate");
    static inline const QString section = prefix + QLatin1StringView("section");
    static inline const QString leftSidebarToggle =
        QStringLiteral("D27A3F66-8ADC-46D1-A834-48D0F71F20BF");
    static inline const QString space = QStringLiteral("space");
    static inline const QString flexibleSpace = QStringLiteral("flexibleSpace");

    explicit ItemToolbar(const QString& identifier, QWidget* parent = nullptr);

    // The identifiers of the items, in order.
    QStringList itemIdentifiers() const;
    // The first item with the identifier; none when the toolbar lacks it.
    QAction* item(const QString& identifier) const;
    // Its position; -1 when absent.
    int indexOf(const QString& identifier) const;
    bool contains(const QString& identifier) const { return indexOf(identifier) >= 0; }

    // Puts the item made for the identifier at the position (clamped to the
    // end); nothing for an identifier the toolbar cannot make.
    void insertItem(const QString& identifier, int index);
    // Takes out the first item with the identifier, or the item at a
    // position.
    void removeItem(const QString& identifier);
    void removeItemAt(int index);

    // The Notes/Hub switch, while the toolbar shows one.
    SectionSwitcher* sectionSwitcher() const;
    // Shows the section the window is in and the Hub's new-message dot.
    void updateSectionSwitcher(bool isHubSelected, bool hasUnseenHubMessages);

    // Shows the install-update button exactly while an update is ready (after
    // the section switch, else after the left-sidebar toggle, else at the
    // first flexible space, else at the end) with the version in its tooltip.
    void updateAppUpdateItem(const std::optional<QString>& readyVersion);

signals:
    // The user chose a section with the switch.
    void sectionChosen(bool isHub);

protected:
    // The item for an identifier, made anew; none for an unknown one. Shared
    // actions are returned as they are and never deleted by the toolbar.
    virtual QAction* makeItem(const QString& identifier);
    // A spacer item of fixed or flexible width.
    QAction* makeSpace(bool flexible);
    // Marks an item the toolbar made, to be deleted when it is removed.
    QAction* own(QAction* action);

private:
    QHash<QAction*, QString> identifiers_;
    QSet<QAction*> owned_;
};

} // namespace quillmar
