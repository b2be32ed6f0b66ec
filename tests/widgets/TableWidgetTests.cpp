/*
 * Drives the table widget with key, mouse, wheel and context menu events and checks what reaches
 * the markdown, the clipboard, the selection and the pixels. A typical test shows a small table,
 * acts on it and polls until the widget reaches the expected state. Tests that commit changed
 * cells ask for the current widget through table() again, because the host replaces it. Editor
 * rows count table lines, with 0 for the header and 2 for the first body row, whereas model rows
 * and cellText start at 0 with the first body row. The last test needs no table and nests plain
 * scroll areas instead.
 */
#include "TableWidgetFixture.h"
#include "storage/Settings.h"
#include "theme/InterfaceFonts.h"
#include "widgets/MDTableModel.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QProcess>
#include <QScrollBar>
#include <cmath>

using namespace quillmar;
using namespace quillmar::test;

namespace {

// Three columns and two body rows. The text before the table puts its first pipe at offset 12 (10
// characters and two line breaks), so there is a line before it for the caret to go to.
const QString threeByTwo = QStringLiteral("Intro line\n\n"
                                          "| Name | Age | City |\n"
                                          "| --- | --- | --- |\n"
                                          "| Ann | 31 | Oslo |\n"
                                          "| Bob | 42 | Rome |\n");

QStringList actionTitles(const QMenu& menu) {
    QStringList titles;
    for (const QAction* action : menu.actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

QAction* actionTitled(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// The HTML cmark-gfm makes of a note, with its table extension.
QString gfmHtml(const QString& markdown) {
    QProcess cmark;
    cmark.start(QStringLiteral("cmark-gfm"), {QStringLiteral("-e"), QStringLiteral("table")});
    cmark.write(markdown.toUtf8());
    // Closing the channel gives cmark-gfm its end of input; it would otherwise keep waiting for
    // more text.
    cmark.closeWriteChannel();
    // This is also false when the program could not be started. The sentence returned holds no
    // HTML, so the caller's checks fail and print it as the reason.
    if (!cmark.waitForFinished(hangGuardMs))
        return QStringLiteral("cmark-gfm did not run");
    return QString::fromUtf8(cmark.readAllStandardOutput());
}

} // namespace

TEST_F(TableFixture, ShowsHeaderAndBodyRowsAndSizesColumnsFromTheirText) {
    MDTableViewController* table = show(threeByTwo);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->model()->rowCount(), 2);
    ASSERT_EQ(table->model()->columnCount(), 3);
    EXPECT_EQ(table->model()->columns()[2].identifier, QStringLiteral("column_2"));
    EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Age"));
    EXPECT_FALSE(table->headerView()->isHidden());

    // Short texts stay at the minimum; the columns then share the room left.
    table = show(QStringLiteral("| A | B | C |\n|---|---|---|\n| 1 | 2 | 3 |\n"));
    const QList<int> natural = table->naturalColumnWidths(3);
    EXPECT_EQ(natural, QList<int>({72, 72, 72}));
    const int available = table->scrollView()->viewport()->width();
    int total = 0;
    for (int column = 0; column < 3; ++column) {
        // With 72 for each natural width, 216 is their sum. In a viewport 400 wide the spare 184
        // gives 61 to each column, so each is at least 133. As 3 * 133 = 399 leaves one pixel
        // over, this is a lower bound and the total is checked separately.
        EXPECT_GE(table->tableView()->columnWidth(column), 72 + (available - 216) / 3);
        total += table->tableView()->columnWidth(column);
    }
    EXPECT_EQ(total, available) << "the columns fill the widget";
    EXPECT_EQ(table->tableView()->width(), available);

    // A long text widens its column to its measured width plus padding, and
    // a table wider than the widget scrolls sideways inside it.
    const QString longText(60, QLatin1Char('w'));
    table = show(QStringLiteral("| A | B |\n|---|---|\n| %1 | x |\n").arg(longText));
    const QFontMetricsF metrics(interfaceFont(Settings::interfaceFontOption(), 13, QFont::Normal));
    // The advance can be fractional, so the sum with the 18 of padding is rounded up. The font has
    // to be the one the widget measures body cells with, or the widths would differ.
    const int expected = int(std::ceil(metrics.horizontalAdvance(longText) + 18));
    EXPECT_EQ(table->naturalColumnWidths(2)[0], expected);
    EXPECT_EQ(table->tableView()->columnWidth(0), expected);
    EXPECT_EQ(table->tableView()->width(), expected + 72);
}

TEST_F(TableFixture, ATableWithoutDelimiterLineHasNoHeaderAndCannotBeEdited) {
    MDTableViewController* table = show(QStringLiteral("| a | b |\n| c | d | e |\n"));
    if (!table)
        GTEST_SKIP() << "the engine makes no table of lines without a delimiter line";
    EXPECT_TRUE(table->header().isEmpty());
    EXPECT_TRUE(table->headerView()->isHidden());
    EXPECT_EQ(table->model()->columnCount(), 3) << "as many columns as the longest row";
    EXPECT_EQ(table->model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("2"));
    table->beginEditing(2, 0);
    EXPECT_FALSE(table->isEditing());
}

TEST_F(TableFixture, HeaderOnlyTableHasNoBodyRowsAndShortRowsShowEmptyCells) {
    MDTableViewController* table = show(QStringLiteral("| A | B |\n|---|---|\n"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->model()->rowCount(), 0);
    EXPECT_EQ(table->nextCell(0, 1, true), std::nullopt) << "nothing after the last header cell";

    table = show(QStringLiteral("| A | B |\n|---|---|\n| only |\n"));
    EXPECT_EQ(table->cellText(0, 1), QString());
    // The row has one cell in the text, yet its second column can be edited: a missing cell opens
    // as an empty one.
    table->beginEditing(2, 1);
    ASSERT_TRUE(table->isEditing());
    EXPECT_EQ(table->editorField()->text(), QString());
}

TEST_F(TableFixture, UnchangedTableTextKeepsAnOpenEditor) {
    MDTableViewController* table = show(threeByTwo);
    table->beginEditing(2, 1);
    ASSERT_TRUE(table->isEditing());
    table->editorField()->setText(QStringLiteral("typed"));
    // A fresh parse of the same text yields equal cells, so updateColumns has nothing to change.
    // Were it to rebuild anyway, the uncommitted text in the field would be lost.
    table->updateColumns(view->tableToken()->table());
    ASSERT_TRUE(table->isEditing());
    EXPECT_EQ(table->editorField()->text(), QStringLiteral("typed"));
}

// Tab on a changed cell commits it, the host rewrites the text and builds a new widget, and the
// editor then opens in that one. So each step waits for the expected cell and fetches table()
// again; a pointer kept from before the key would refer to a hidden widget.
TEST_F(TableFixture, TabWalksTheCellsAcrossRebuiltWidgetsAndWritesAValidTable) {
    show(threeByTwo);
    table()->beginEditing(0, 2);
    ASSERT_TRUE(table()->isEditing());
    EXPECT_EQ(table()->editorField()->font().weight(),
              interfaceFont(Settings::interfaceFontOption(), 13, QFont::DemiBold).weight())
        << "header cells are edited in the semibold font";
    // A typed pipe and a pasted line break never split the cell or the row.
    typeInEditor(QStringLiteral("Town|ship"));
    // Row 1 is the delimiter line, which the walk skips, so it goes from row 0 to row 2.
    press(table()->editorField(), Qt::Key_Tab);
    ASSERT_TRUE(waitForEditor(2, 0)) << "Tab goes from the last header cell to the first body cell";
    const int rebuilds = view->rebuilds;
    table()->editorField()->setText(QStringLiteral("Ann\nMarie"));
    press(table()->editorField(), Qt::Key_Tab);
    ASSERT_TRUE(waitForEditor(2, 1));
    EXPECT_GT(view->rebuilds, rebuilds) << "each committed edit re-renders the table";
    press(table()->editorField(), Qt::Key_Backtab);
    ASSERT_TRUE(waitForEditor(2, 0));
    EXPECT_EQ(table()->editorField()->text(), QStringLiteral("Ann Marie"));
    press(table()->editorField(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !table()->isEditing(); }));

    // A separate parser judges the result. The pipe shows up as text inside one header cell only
    // if it was escaped in the markdown, and three tr elements mean that the line break opened no
    // new row.
    const QString html = gfmHtml(view->string());
    EXPECT_TRUE(html.contains(QStringLiteral("<th>Town|ship</th>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<td>Ann Marie</td>\n<td>31</td>\n<td>Oslo</td>")))
        << html.toStdString();
    EXPECT_EQ(html.count(QStringLiteral("<tr>")), 3) << "still one header and two body rows";
}

TEST_F(TableFixture, EndingAnEditSelectsOrFocusesAsTheKeySays) {
    struct Case {
        const char* name;
        int row, column;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* typed;
        QString expectedCell; // body row 0, column 0 afterwards
        int selectedRow;      // -1: none
    };
    // Selected rows are body rows, so an edit at row 3 ends with row 3 - 2 = 1 selected. In the
    // last two cases another cell is typed into, so "Ann" in the first body cell shows that it was
    // left alone.
    const Case cases[] = {
        {"Return commits and selects the row", 2, 0, Qt::Key_Return, {}, "Zed", "Zed", 0},
        {"Escape keeps the old text", 2, 0, Qt::Key_Escape, {}, "Zed", "Ann", 0},
        {"Tab on the last cell commits and selects", 3, 2, Qt::Key_Tab, {}, "Zed", "Ann", 1},
        {"Shift-Tab on the first header cell selects nothing", 0, 0, Qt::Key_Backtab,
         Qt::ShiftModifier, "Zed", "Ann", -1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        show(threeByTwo);
        table()->beginEditing(test.row, test.column);
        ASSERT_TRUE(table()->isEditing());
        typeInEditor(QString::fromLatin1(test.typed));
        press(table()->editorField(), test.key, test.modifiers);
        ASSERT_TRUE(waitUntil([&] { return table() && !table()->isEditing(); }));
        EXPECT_EQ(table()->cellText(0, 0), test.expectedCell);
        const QModelIndexList selected = table()->tableView()->selectionModel()->selectedRows();
        if (test.selectedRow < 0) {
            EXPECT_TRUE(selected.isEmpty());
            EXPECT_TRUE(table()->tableView()->hasFocus());
        } else {
            ASSERT_EQ(selected.size(), 1);
            EXPECT_EQ(selected.first().row(), test.selectedRow);
        }
    }
}

TEST_F(TableFixture, ClickingElsewhereCommitsWithoutSelecting) {
    show(threeByTwo);
    table()->beginEditing(3, 1);
    typeInEditor(QStringLiteral("43"));
    // Moving the focus away is what ends the edit here; no key is pressed, so no row gets
    // selected.
    view->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return table() && table()->cellText(1, 1) == "43"; }));
    EXPECT_FALSE(table()->isEditing());
    EXPECT_TRUE(table()->tableView()->selectionModel()->selectedRows().isEmpty());
    EXPECT_TRUE(view->string().contains(QStringLiteral("| Bob | 43")));
}

TEST_F(TableFixture, DoubleClicksOpenTheEditorOnlyWhereEditingIsAllowed) {
    MDTableViewController* table = show(threeByTwo);
    QTest::mouseDClick(table->tableView()->viewport(), Qt::LeftButton, {}, cellCentre(table, 1, 2));
    ASSERT_TRUE(waitForEditor(3, 2));
    EXPECT_EQ(table->editorField()->text(), QStringLiteral("Rome"));
    // The text was not changed. A changed cell would make the host build a new widget, and the
    // pointer used below would then refer to the old one.
    table->endCellEditing();

    MDTableHeaderView* header = table->headerView();
    const int middle = header->sectionViewportPosition(1) + header->sectionSize(1) / 2;
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(middle, 10));
    ASSERT_TRUE(waitForEditor(0, 1));
    EXPECT_EQ(table->editorField()->text(), QStringLiteral("Age"));
    table->endCellEditing();

    // A read-only host (chat messages have none at all) opens nothing.
    view->setEditable(false);
    QTest::mouseDClick(table->tableView()->viewport(), Qt::LeftButton, {}, cellCentre(table, 0, 0));
    table->beginEditing(2, 0);
    QApplication::processEvents();
    EXPECT_FALSE(table->isEditing());
}

TEST_F(TableFixture, StructureMenusKeepTheirLimitsAndExplainThem) {
    // Two columns and one body row are the smallest table the menus keep, so both delete actions
    // are off. One more of each, as in threeByTwo, turns them on.
    MDTableViewController* table = show(QStringLiteral("| A | B |\n|---|---|\n| 1 | 2 |\n"));
    const std::unique_ptr<QMenu> columns = table->columnMenu(0);
    EXPECT_EQ(actionTitles(*columns),
              QStringList({"Add Column After", "Add Column Before", "-", "Delete this Column"}));
    QAction* deleteColumn = actionTitled(*columns, QStringLiteral("Delete this Column"));
    EXPECT_FALSE(deleteColumn->isEnabled());
    EXPECT_EQ(deleteColumn->toolTip(), QStringLiteral("A table needs at least 2 columns."));
    // QMenu does not show the tooltips of its actions unless told to, and without them the reason
    // for a disabled action would stay hidden.
    EXPECT_TRUE(columns->toolTipsVisible());
    const std::unique_ptr<QMenu> rows = table->rowMenu(0);
    EXPECT_EQ(actionTitles(*rows),
              QStringList({"Add Row Above", "Add Row Below", "-", "Delete this Row"}));
    QAction* deleteRow = actionTitled(*rows, QStringLiteral("Delete this Row"));
    EXPECT_FALSE(deleteRow->isEnabled());
    EXPECT_EQ(deleteRow->toolTip(),
              QStringLiteral("A table keeps at least one row, to add others from."));

    table = show(threeByTwo);
    EXPECT_TRUE(
        actionTitled(*table->columnMenu(0), QStringLiteral("Delete this Column"))->isEnabled());
    EXPECT_TRUE(actionTitled(*table->rowMenu(0), QStringLiteral("Delete this Row"))->isEnabled());
}

TEST_F(TableFixture, StructureChangesContinueOnTheRebuiltWidget) {
    show(threeByTwo);
    // The menu is owned by a temporary and its actions go with it at the end of the statement, so
    // the action is triggered within the same one.
    actionTitled(*table()->columnMenu(1), QStringLiteral("Add Column After"))->trigger();
    ASSERT_TRUE(waitForEditor(0, 2)) << "the new column's header is edited at once";
    EXPECT_EQ(table()->header().size(), 4);
    EXPECT_EQ(table()->header()[3].content, QStringLiteral("City"));
    table()->endCellEditing();

    actionTitled(*table()->rowMenu(0), QStringLiteral("Add Row Below"))->trigger();
    // Below body row 0 comes body row 1, which is editor row 3; Bob moves on to body row 2.
    ASSERT_TRUE(waitForEditor(3, 0)) << "the new row's first cell is edited";
    EXPECT_EQ(table()->rows().size(), 3);
    EXPECT_EQ(table()->cellText(2, 0), QStringLiteral("Bob"));
    table()->endCellEditing();

    // Deleting the last row selects the new last one.
    actionTitled(*table()->rowMenu(2), QStringLiteral("Delete this Row"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return table() && table()->rows().size() == 2; }));
    // The selection is awaited on its own, as it may follow the rebuild that removes the row. Rows
    // 0 and 1 are left after row 2 goes, so row 1 is the one selected.
    ASSERT_TRUE(waitUntil(
        [&] { return table()->tableView()->selectionModel()->selectedRows().size() == 1; }));
    EXPECT_EQ(table()->tableView()->selectionModel()->selectedRows().first().row(), 1);
}

TEST_F(TableFixture, ContextMenusOfferCopiesAndCopyRowsGivesTabSeparatedLines) {
    MDTableViewController* table =
        show(threeByTwo + QStringLiteral("| Cy | 5 | Nice |\n| Di | 6 | Bern |\n"));
    QTest::mouseClick(table->tableView()->viewport(), Qt::RightButton, {}, cellCentre(table, 1, 0));
    // The simulated click sends the mouse press and release but no context menu event, so the menu
    // is rebuilt by hand for the cell that was clicked.
    table->rebuildTableMenu();
    EXPECT_EQ(actionTitles(*table->tableContextMenu()), QStringList({"Copy Cell", "Copy Row"}));
    actionTitled(*table->tableContextMenu(), QStringLiteral("Copy Cell"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Bob"));

    // Three selected rows, right-clicked inside the selection.
    table->tableView()->selectRow(0);
    table->tableView()->selectionModel()->select(
        table->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->tableView()->selectionModel()->select(
        table->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Rows 0, 1 and 3 are selected and row 2 is not, so the copied text must skip Cy. Cells are
    // joined by tabs and rows by line breaks, with none after the last row.
    QTest::mouseClick(table->tableView()->viewport(), Qt::RightButton, {}, cellCentre(table, 3, 1));
    table->rebuildTableMenu();
    EXPECT_EQ(actionTitles(*table->tableContextMenu()), QStringList({"Copy Cell", "Copy Rows"}));
    actionTitled(*table->tableContextMenu(), QStringLiteral("Copy Rows"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Ann\t31\tOslo\nBob\t42\tRome\nDi\t6\tBern"));

    // Header: the column's name and values, and deleting the table.
    MDTableHeaderView* header = table->headerView();
    requestContextMenu(header->viewport(), QPoint(header->sectionViewportPosition(1) + 5, 10));
    EXPECT_EQ(actionTitles(*table->headerContextMenu()),
              QStringList({"Copy Column Name", "Copy Column Values", "-", "Delete this Table"}));
    actionTitled(*table->headerContextMenu(), QStringLiteral("Copy Column Values"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("31\n42\n5\n6"));
    table->headerContextMenu()->close();
}

TEST_F(TableFixture, HeaderMenuRightOfTheColumnsDeletesTheTableAndReadOnlyTablesOnlyCopy) {
    MDTableViewController* table =
        show(QStringLiteral("Intro\n\n| A | B |\n|---|---|\n| 1 | 2 |\n\nAfter\n"));
    // Columns narrower than the widget: make room right of the last one.
    view->tableFrame.setWidth(300);
    table = view->showTable();
    // The columns fill the widget when it is shown, so one is narrowed by hand. That leaves an
    // empty strip at the right end of the header, where no column lies under the pointer and the
    // copy actions drop out.
    table->tableView()->setColumnWidth(1, 40);
    MDTableHeaderView* header = table->headerView();
    requestContextMenu(header->viewport(), QPoint(header->viewport()->width() - 3, 10));
    EXPECT_EQ(actionTitles(*table->headerContextMenu()), QStringList({"Delete this Table"}));
    table->headerContextMenu()->actions().first()->trigger();
    table->headerContextMenu()->close();
    ASSERT_TRUE(waitUntil([&] { return !view->string().contains(QLatin1Char('|')); }));
    // The blank line after the table goes with it, which leaves one blank line between the
    // paragraphs. The caret sits at 7, after the 5 letters of Intro and two line breaks.
    EXPECT_EQ(view->string(), QStringLiteral("Intro\n\nAfter\n"));
    EXPECT_EQ(view->selectedRange(), Range(7, 0));

    view->setString(QStringLiteral("| A | B |\n|---|---|\n| 1 | 2 |\n"));
    table = view->showTable();
    table->textView = nullptr; // as in a chat message
    requestContextMenu(table->headerView()->viewport(), QPoint(5, 10));
    // Without a text view there is no host to ask for a deletion, so the separator and the delete
    // action are absent.
    EXPECT_EQ(actionTitles(*table->headerContextMenu()),
              QStringList({"Copy Column Name", "Copy Column Values"}));
    table->headerContextMenu()->close();
}

TEST_F(TableFixture, HoverControlsFollowThePointerAndTheSelection) {
    // The pointer starts away from the table.
    QCursor::setPos(view->viewport()->mapToGlobal(QPoint(5, 390)));
    MDTableViewController* table = show(threeByTwo);
    const QRect frame = table->view()->geometry();
    QWidget* container = view->viewport();
    ASSERT_EQ(table->topMarginView()->parentWidget(), container) << "the table is not at 0";
    // For a frame at (20, 60) and 400 wide this is (20, 40, 400, 20). The strip lies outside the
    // table, so it has to be a child of the same container.
    EXPECT_EQ(table->topMarginView()->geometry(),
              QRect(frame.x(), frame.y() - 20, frame.width(), 20));
    EXPECT_TRUE(table->columnMenuButton()->isHidden());

    // Hovering the margin shows the button of the column below it.
    const QRect column1 = table->tableView()->columnRect(1);
    const QPoint inMargin(table->tableView()->viewport()->mapTo(container, column1.center()).x(),
                          frame.y() - 10);
    QTest::mouseMove(container, inMargin);
    ASSERT_TRUE(waitUntil([&] { return table->hoveredColumn() == 1; }));
    const QRect button = table->columnMenuButton()->geometry();
    EXPECT_FALSE(table->columnMenuButton()->isHidden());
    EXPECT_EQ(button.size(), QSize(26, 14));
    // The button starts at 60 - 17 = 43 and is 14 high, so it spans 43 to 56, inside the strip
    // from 40 to 59. The tolerance of 2 below allows for the rounding of centres.
    EXPECT_EQ(button.y(), frame.y() - 17);
    EXPECT_NEAR(button.center().x(), inMargin.x(), 2);

    // One selected row shows the row button beside it; two hide it.
    table->tableView()->selectRow(1);
    EXPECT_FALSE(table->rowMenuButton()->isHidden());
    EXPECT_EQ(table->rowMenuButton()->geometry().x(), frame.x() - 18);
    table->tableView()->selectionModel()->select(
        table->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(table->rowMenuButton()->isHidden());

    // Clicking the margin puts the caret at the end of the line before.
    QTest::mouseClick(table->topMarginView(), Qt::LeftButton, {}, QPoint(5, 5));
    // The first pipe is at 12, so the caret goes to 11, on the blank line before the table.
    EXPECT_EQ(view->selectedRange(), Range(threeByTwo.indexOf(QLatin1Char('|')) - 1, 0));

    // A table at the very start has no margin; its button sits on the header.
    table = show(threeByTwo.mid(threeByTwo.indexOf(QLatin1Char('|'))));
    EXPECT_EQ(table->topMarginView()->parentWidget(), nullptr);
    // The frame was taken from the earlier widget but still holds, because the host gives each
    // table the same rectangle.
    QTest::mouseMove(container, frame.center());
    ASSERT_TRUE(waitUntil([&] { return table->hoveredColumn().has_value(); }));
    EXPECT_EQ(table->columnMenuButton()->geometry().y(), frame.y() + 1);
}

TEST_F(TableFixture, OverlayButtonFiresOnceOnPressOrOnReleaseInside) {
    // The button is a local with the view as its parent. It is destroyed at the end of the test,
    // before TearDown deletes the view, so the parent does not delete it as well.
    MDTableOverlayButton button(QStringLiteral("ellipsis"), QStringLiteral("Tip"), true,
                                view.get());
    button.setGeometry(10, 10, 26, 14);
    button.show();
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 5));
    EXPECT_EQ(clicks, 1) << "a release outside does not fire";
    button.actsOnMouseDown = true;
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 2);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(button.isPressed());

    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QApplication::sendEvent(&button, &enter);
    ASSERT_TRUE(button.isHovered());
    const QColor hoveredFill = button.fillColor();
    // A button hidden under the pointer must not come back looking hovered, so hiding it has to
    // reset that state.
    button.hide();
    button.show();
    EXPECT_FALSE(button.isHovered());
    EXPECT_NE(button.fillColor(), hoveredFill);
    EXPECT_EQ(button.fillColor(), themeColor(ThemeColorKey::codeBlockBackground));
}

TEST_F(TableFixture, DrawsRowsHeaderAndStripInThemeColours) {
    // The overrides come before the table is shown, so that it is built and drawn with them. Three
    // distinct colours tell the even rows, the odd row and the selection apart.
    overrideColor(ThemeColorKey::commonBackground, "#102030");
    overrideColor(ThemeColorKey::codeBlockBackground, "#405060");
    overrideColor(ThemeColorKey::selectionBackground, "#a0b0c0");
    MDTableViewController* table = show(threeByTwo + QStringLiteral("| Cy | 5 | Nice |\n"));
    // A narrow last column leaves an empty strip at the right of the header for the pixel checks
    // at the end.
    table->tableView()->setColumnWidth(2, 60);
    QApplication::processEvents();
    const QImage body = table->tableView()->viewport()->grab().toImage();
    const auto at = [&](int row) {
        const QRect cell = table->tableView()->visualRect(table->model()->index(row, 0));
        // A point near the top right corner of the cell keeps clear of the short text, so the
        // background is read.
        return body.pixelColor(cell.right() - 4, cell.top() + 2);
    };
    EXPECT_EQ(at(0), QColor("#102030"));
    EXPECT_EQ(at(1), QColor("#405060")) << "odd rows alternate";
    EXPECT_EQ(at(2), QColor("#102030"));
    table->tableView()->selectRow(2);
    const QImage selected = table->tableView()->viewport()->grab().toImage();
    const QRect cell = table->tableView()->visualRect(table->model()->index(2, 0));
    EXPECT_EQ(selected.pixelColor(cell.right() - 4, cell.top() + 2), QColor("#a0b0c0"));

    MDTableHeaderView* header = table->headerView();
    const QImage strip = header->viewport()->grab().toImage();
    const int x = header->viewport()->width() - 3;
    EXPECT_EQ(strip.pixelColor(x, 5), QColor("#405060"));
    EXPECT_EQ(strip.pixelColor(x, header->height() - 1),
              themeColor(ThemeColorKey::controlBorderColor));
}

TEST_F(TableFixture, WheelScrollsTheNoteOverATableThatFitsAndTheTableSidewaysWhenWide) {
    view->setString(QString(QStringLiteral("line\n")).repeated(200) + threeByTwo);
    MDTableViewController* table = view->showTable();
    QApplication::processEvents();
    QScrollBar* note = view->verticalScrollBar();
    ASSERT_GT(note->maximum(), 0);
    note->setValue(note->maximum() / 2);
    const int before = note->value();
    const QPoint overTable = table->view()->mapTo(view.get(), QPoint(50, 60));
    sendWheel(view.get(), overTable, QPoint(0, -120));
    EXPECT_GT(note->value(), before) << "the note scrolls under a table that fits";
    EXPECT_EQ(table->scrollView()->horizontalScrollBar()->value(), 0);

    // A wide table takes a mostly horizontal swipe, and the note stays.
    view->setString(
        QString(view->string())
            .replace(QStringLiteral("| Ann |"), QStringLiteral("| %1 |").arg(QString(80, 'w'))));
    // The new widget is placed at the same tableFrame, so overTable still lies over it.
    table = view->showTable();
    QApplication::processEvents();
    ASSERT_GT(table->tableView()->width(), table->scrollView()->viewport()->width());
    const int noteBefore = note->value();
    // The small vertical part is the point of this check: a swipe that is mainly sideways must not
    // move the note along with the table.
    sendWheel(view.get(), overTable, QPoint(-120, 10));
    EXPECT_GT(table->scrollView()->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(note->value(), noteBefore);
    // A vertical turn over the wide table still scrolls the note.
    sendWheel(view.get(), overTable, QPoint(0, -120));
    EXPECT_GT(note->value(), noteBefore);
}

TEST(PassThroughScrollView, ScrollsATallDocumentUntilItsEdgeThenPassesTheWheelOn) {
    QScrollArea outer;
    auto* page = new QWidget;
    page->resize(300, 2000);
    outer.setWidget(page);
    outer.resize(300, 400);
    // The inner view is created before the outer area is shown, so it becomes visible with its
    // parent. A child added later would need its own call to show.
    auto* inner = new PassThroughScrollView(page);
    inner->setGeometry(0, 100, 300, 100);
    auto* document = new QWidget;
    document->resize(280, 130); // 30 more than the inner viewport
    inner->setWidget(document);
    outer.show();
    QApplication::processEvents();
    const QPoint over = inner->mapTo(&outer, QPoint(50, 50));
    const auto wheelDown = [&] { sendWheel(&outer, over, QPoint(0, -120)); };
    // One notch moves further than the 30 pixels there are, so the inner bar stops at its maximum
    // and the outer area does not move yet.
    wheelDown();
    EXPECT_EQ(inner->verticalScrollBar()->value(), inner->verticalScrollBar()->maximum());
    EXPECT_EQ(outer.verticalScrollBar()->value(), 0) << "the table scrolls first";
    wheelDown();
    EXPECT_GT(outer.verticalScrollBar()->value(), 0) << "at its bottom the page scrolls";
}
