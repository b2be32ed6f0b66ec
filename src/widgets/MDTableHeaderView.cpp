/*
 * Draws a table's header from a list of TableHeaderCell objects, one for each column. paintEvent()
 * first gives the cells the current font and colours, then lets QHeaderView call paintSection()
 * for the sections, and last fills the space to their right. The first show registers the theme
 * and settings observers, and every show or notification repaints the header and the scroll view's
 * corner.
 */
#include "widgets/MDTableHeaderView.h"

#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "storage/Settings.h"
#include "theme/InterfaceFonts.h"
#include "theme/ThemeService.h"
#include "widgets/MDTableHeaderCornerView.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace quillmar {

MDTableHeaderView::MDTableHeaderView(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

MDTableHeaderView::~MDTableHeaderView() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MDTableHeaderView::setHeaderCells(QList<std::shared_ptr<TableHeaderCell>> cells) {
    cells_ = std::move(cells);
    viewport()->update();
}

// showEvent() calls this on every show; the flag keeps the registration to a single time.
void MDTableHeaderView::observeTheme() {
    if (observesTheme_)
        return;
    observesTheme_ = true;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, notifications::systemThemeUpdated,
                       [this](const Notification&) { applyTheme(); });
    center.addObserver(this, notifications::settingsChanged,
                       [this](const Notification&) { applyTheme(); });
}

void MDTableHeaderView::applyTheme() {
    refreshAppearance();
}

void MDTableHeaderView::refreshAppearance() {
    viewport()->update();
    // The header belongs to a table inside a scroll view; that view's corner
    // sits beside the header.
    QWidget* table = parentWidget();
    // Climbs from the table to its parent, the scroll area's viewport, and from there to the
    // scroll area. A table that is not placed this way simply gets no corner view.
    auto* scrollView =
        table ? qobject_cast<QAbstractScrollArea*>(
                    table->parentWidget() ? table->parentWidget()->parentWidget() : nullptr)
              : nullptr;
    if (!scrollView)
        return;
    // The cast also fails when there is no corner widget, so one test covers both a missing and a
    // foreign one. The scroll area takes ownership of the new view.
    if (!qobject_cast<MDTableHeaderCornerView*>(scrollView->cornerWidget()))
        scrollView->setCornerWidget(new MDTableHeaderCornerView);
    scrollView->cornerWidget()->update();
}

void MDTableHeaderView::showEvent(QShowEvent* event) {
    QHeaderView::showEvent(event);
    observeTheme();
    refreshAppearance();
}

void MDTableHeaderView::paintEvent(QPaintEvent* event) {
    const ThemeService& theme = ThemeService::shared();
    const QColor background = theme.color(ThemeColorKey::codeBlockBackground);
    const QColor separator = theme.color(ThemeColorKey::controlBorderColor);
    const QColor text = theme.color(ThemeColorKey::textColor);
    const QFont font = interfaceFont(Settings::interfaceFontOption(), 13, QFont::DemiBold);
    int x = 0;
    for (int column = 0; column < count(); ++column) {
        if (isSectionHidden(column))
            continue;
        // Cells are styled before the base class paints, because paintSection() is const and draws
        // them as they stand. The list may be shorter than the column count or hold null entries.
        if (column < cells_.size() && cells_[column]) {
            TableHeaderCell& cell = *cells_[column];
            cell.customizeFont = font;
            cell.customizeFontColor = text;
            cell.customizeBackgroundColor = background;
            cell.customizeSeparatorColor = separator;
        }
        // Ends as the right edge of the rightmost visible section, whatever order the sections are
        // in.
        x = std::max(x, sectionViewportPosition(column) + sectionSize(column));
    }
    QHeaderView::paintEvent(event);
    const QRect bounds = viewport()->rect();
    if (x < bounds.right() + 1) {
        QPainter painter(viewport());
        // QRect::right() is one less than the true edge, hence the + 1. With a viewport 500 wide
        // and sections ending at 320, the strip starts at 320 and is 180 wide.
        const QRect strip(x, bounds.top(), bounds.right() + 1 - x, bounds.height());
        painter.fillRect(strip & event->rect(), background);
        painter.fillRect(QRect(strip.x(), strip.bottom(), strip.width(), 1) & event->rect(),
                         separator);
    }
}

void MDTableHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (logicalIndex >= cells_.size() || !cells_[logicalIndex])
        return;
    const bool highlighted =
        selectionModel() && selectionModel()->isColumnSelected(logicalIndex, rootIndex());
    cells_[logicalIndex]->draw(*painter, rect, highlighted, palette().color(QPalette::Highlight));
}

void MDTableHeaderView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (onDoubleClickColumn) {
        const int column = logicalIndexAt(event->position().toPoint());
        // The index is -1 right of the last section; such a double-click goes to the base class.
        if (column >= 0) {
            onDoubleClickColumn(column);
            event->accept();
            return;
        }
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

void MDTableHeaderView::contextMenuEvent(QContextMenuEvent* event) {
    if (!contextMenu) {
        QHeaderView::contextMenuEvent(event);
        return;
    }
    // Stored before the menu opens, so code that fills the menu as it is about to show can already
    // read it.
    menuPosition = event->pos();
    contextMenu->popup(event->globalPos());
    event->accept();
}

} // namespace quillmar
