// The keyboard letters of the menu bar's menus, as a person meets them in the
// running window.
#include "ApplicationFixture.h"
#include "documents/MainViewController.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace quillmar::test {
namespace {

using MenuKeysWindowTest = ApplicationFixture;

QString plainTitle(const QAction* item) {
    return item->text().remove(QLatin1Char('&'));
}

// The shown items among items that a letter cannot choose: those without a
// letter ("&" before it in the title), and those whose letter an item above
// them in the same menu already has, which the letter would only highlight.
// Each is named after its path.
QStringList itemsWithoutALetterOfTheirOwn(const QString& path, const QList<QAction*>& items) {
    QStringList faults;
    QHash<int, QString> owners;
    for (const QAction* item : items) {
        if (item->isSeparator() || !item->isVisible()) {
            continue;
        }
        const QString name = path + plainTitle(item);
        const QKeySequence letter = QKeySequence::mnemonic(item->text());
        if (letter.isEmpty()) {
            faults.append(name + " has no letter");
        } else if (const int key = letter[0].toCombined(); owners.contains(key)) {
            faults.append(name + " has the letter of " + owners.value(key));
        } else {
            owners.insert(key, plainTitle(item));
        }
    }
    return faults;
}

// Checks the shown menu, then opens each of its submenus from the keyboard
// and checks it the same way.
void collectFaultsOfShownMenu(QMenu* menu, const QString& path, QStringList& faults) {
    faults += itemsWithoutALetterOfTheirOwn(path, menu->actions());
    for (QAction* item : menu->actions()) {
        QMenu* submenu = item->menu();
        if (!submenu || !item->isVisible()) {
            continue;
        }
        const QString subpath = path + plainTitle(item) + " > ";
        menu->setActiveAction(item);
        QTest::keyClick(menu, Qt::Key_Right);
        if (!waitUntil([&] { return submenu->isVisible(); })) {
            faults.append(subpath + "did not open");
            continue;
        }
        collectFaultsOfShownMenu(submenu, subpath, faults);
        QTest::keyClick(submenu, Qt::Key_Escape);
        waitUntil([&] { return !submenu->isVisible(); });
    }
}

// Every item of every menu of the menu bar, submenus too, opened as a person
// opens them while a note is shown, has a letter of its own in its menu, so
// that Alt, the menu's letter and the item's letter choose it. Cut and
// Settings shared T in the Edit menu, and the New and Insert submenus' items
// had no letters.
TEST_F(MenuKeysWindowTest, EveryMenuItemHasALetterOfItsOwnInItsMenu) {
    launch();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window(), hangGuardMs));
    ASSERT_TRUE(waitUntil([&] { return app().mainViewController().shownNote() != nullptr; }));

    QMenuBar* bar = window().menuBar();
    QStringList faults = itemsWithoutALetterOfTheirOwn(QString(), bar->actions());
    for (QAction* title : bar->actions()) {
        QMenu* menu = title->menu();
        ASSERT_NE(menu, nullptr) << plainTitle(title).toStdString();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }))
            << plainTitle(title).toStdString();
        collectFaultsOfShownMenu(menu, plainTitle(title) + " > ", faults);
        menu->close();
        ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

} // namespace
} // namespace quillmar::test
