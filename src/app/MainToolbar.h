#pragma once

#include <QHash>
#include <QStringList>
#include <QToolBar>

namespace quillmar {

class MainMenu;

// The main window's toolbar in the notes section. Its items carry the
// identifiers below; items that act like a menu command share that command's
// action, so one validation keeps both in step.
class MainToolbar : public QToolBar {
    Q_OBJECT
public:
    static constexpr QLatin1StringView prefix{"com.corvantis.quillmar.toolbar."};
    static inline const QString installUpdate = prefix + QLatin1StringView("installUpdate");
    static inline const QString secretContent = prefix + QLatin1StringView("secretContent");
    static inline const QString noteInsert = prefix + QLatin1StringView("noteInsert");
    static inline const QString noteZoomOut = prefix + QLatin1StringView("noteZoomOut");
    static inline const QString noteZoomIn = prefix + QLatin1StringView("noteZoomIn");
    static inline const QString sidebarSeparator = prefix + QLatin1StringView("sidebarSeparator");
    static inline const QString back = prefix + QLatin1StringView("back");
    static inline const QString forward = prefix + QLatin1StringView("forward");
    static inline const QString section = prefix + QLatin1StringView("section");
    static inline const QString find = prefix + QLatin1StringView("find");
    static inline const QString leftSidebarToggle =
        QStringLiteral("D27A3F66-8ADC-46D1-A834-48D0F71F20BF");
    static inline const QString rightSidebarToggle = prefix + QLatin1StringView("rightSidebar");
    static inline const QString space = QStringLiteral("space");
    static inline const QString flexibleSpace = QStringLiteral("flexibleSpace");

    MainToolbar(MainMenu& menu, QWidget* parent = nullptr);

    // The identifiers of the items, in order.
    QStringList itemIdentifiers() const;
    // The item with the identifier; none when the toolbar lacks it.
    QAction* item(const QString& identifier) const;

private:
    void append(const QString& identifier, QAction* action);
    QAction* addSpace(const QString& identifier, bool flexible);

    QHash<QAction*, QString> identifiers_;
};

} // namespace quillmar
