/*
 * Puts up one top-level window with a sidebar of page titles and a detail pane, and moves the view
 * of the selected page in and out of that pane. A click in the sidebar and a call from code both
 * end in selectPage(index), which keeps selectedIndex_, the heading, the sidebar row and the shown
 * view in step. An event filter on the window stores its frame when it moves, resizes or closes,
 * and reloads the loaded pages when it is activated. The constructor's order matters: the pages
 * are checked before buildWindow asks them for titles and icons, and the colours are applied once
 * the first page is in place.
 */
#include "settings/PreferencesWindowController.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "settings/Preferenceable.h"
#include "storage/Notifications.h"
#include "theme/DynamicThemeColor.h"
#include "theme/ThemeService.h"
#include "theme/ThemeTableCellView.h"
#include "theme/ViewController.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace quillmar {

namespace {

constexpr int sidebarWidth = 220;
constexpr int rowHeight = 38;

// Sets both roles because a plain widget paints its background with Window, while the viewport of
// a list paints with Base. Without autoFillBackground a plain child widget would paint no
// background of its own.
void fill(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

PreferencesWindowController::PreferencesWindowController(
    std::vector<std::unique_ptr<ViewController>> pages)
    : pages_(std::move(pages)) {
    // Runs before buildWindow because the later code dereferences preferenceable(index) without a
    // null check. A null page fails here too, since the cast of a null pointer gives null.
    for (const auto& page : pages_) {
        if (dynamic_cast<Preferenceable*>(page.get()) == nullptr) {
            qFatal("Every settings page must be Preferenceable");
        }
    }
    buildWindow();
    // The callback captures this, so the destructor has to take the observer out again.
    NotificationCenter::defaultCenter().addObserver(this, notifications::systemThemeUpdated,
                                                    [this](const Notification&) { applyTheme(); });
    // With no pages this does nothing and selectedIndex_ stays empty. applyTheme comes second so
    // that its walk through detailView_ also meets the view of the first page.
    selectPage(0);
    applyTheme();
}

PreferencesWindowController::~PreferencesWindowController() {
    // Goes first, so that no theme notification can reach applyTheme while the pages and the
    // window are being torn down.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The pages delete their views, which may sit inside the window.
    pages_.clear();
    // window_ is a QPointer, so this deletes nothing if the window is already gone. The window has
    // no parent, which leaves its deletion to this class.
    delete window_.data();
}

// Gives null for an index outside the pages: with three pages, 0 to 2 give a page, -1 and 3 give
// null.
ViewController* PreferencesWindowController::page(qsizetype index) const {
    return index >= 0 && index < pageCount() ? pages_[static_cast<std::size_t>(index)].get()
                                             : nullptr;
}

// Casts sideways from one base of the page to the other. For a valid index the constructor's check
// rules out null; for others page() returns null and the cast passes it on.
Preferenceable* PreferencesWindowController::preferenceable(qsizetype index) const {
    return dynamic_cast<Preferenceable*>(page(index));
}

void PreferencesWindowController::buildWindow() {
    window_ = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    window_->setObjectName(QStringLiteral("settings-window"));
    //: Settings window title
    window_->setWindowTitle(tr("Settings"));
    window_->setMinimumSize(minimumWidth, minimumHeight);
    window_->resize(1000, 640);
    // From here on, moves and resizes of the window reach eventFilter, while the members created
    // below are still null. That is why the filter tests sidebarMaterial_ before using it.
    window_->installEventFilter(this);

    auto* rootLayout = new QHBoxLayout(window_);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    sidebarContainer_ = new QWidget;
    sidebarContainer_->setObjectName(QStringLiteral("settings-sidebar-background"));
    sidebarContainer_->setFixedWidth(sidebarWidth);
    // Is a child of the container but stays out of its layout, so its size has to be set by hand,
    // in applyTheme and on each window resize.
    sidebarMaterial_ = new QWidget(sidebarContainer_);
    sidebarMaterial_->setObjectName(QStringLiteral("settings-sidebar-material"));
    sidebar_ = new QListWidget(sidebarContainer_);
    sidebar_->setObjectName(QStringLiteral("settings-sidebar"));
    //: Settings window sidebar
    sidebar_->setAccessibleName(tr("Settings categories"));
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setSpacing(2);
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebar_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sidebar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* sidebarLayout = new QVBoxLayout(sidebarContainer_);
    sidebarLayout->setContentsMargins(10, 56, 10, 16);
    sidebarLayout->addWidget(sidebar_);
    rootLayout->addWidget(sidebarContainer_);

    detailView_ = new QWidget;
    auto* detailLayout = new QVBoxLayout(detailView_);
    detailLayout->setContentsMargins(0, 34, 0, 0);
    detailLayout->setSpacing(20);
    pageHeading_ = new QLabel;
    pageHeading_->setObjectName(QStringLiteral("settings-page-title"));
    QFont headingFont = pageHeading_->font();
    headingFont.setPointSizeF(22);
    headingFont.setBold(true);
    pageHeading_->setFont(headingFont);
    pageHeading_->setContentsMargins(28, 0, 28, 0);
    setThemeColor(pageHeading_, DynamicThemeColor::themeText);
    detailLayout->addWidget(pageHeading_);
    pageContainer_ = new QWidget;
    auto* containerLayout = new QVBoxLayout(pageContainer_);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(pageContainer_, 1);
    rootLayout->addWidget(detailView_, 1);

    // The rows are made in page order, so a row number is also a page index. They are filled
    // before the signal is connected, so nothing during filling can select a page.
    for (qsizetype index = 0; index < pageCount(); ++index) {
        auto* item = new QListWidgetItem(sidebar_);
        // The row is narrower than the sidebar: 220 - 24 = 196 wide and 38 high.
        item->setSizeHint(QSize(sidebarWidth - 24, rowHeight));
        // The visible title lives in the cell widget and the item itself has no text, so assistive
        // tools need it here.
        item->setData(Qt::AccessibleTextRole, preferenceable(index)->pageTitle());
        sidebar_->setItemWidget(item, makeRowCell(*preferenceable(index)));
    }
    connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list has no current item; the shown page then stays.
        if (row >= 0) {
            selectPage(row);
        }
    });
    // The window has no menu bar to carry the key: the window carries it.
    auto* close = new QAction(window_);
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(close, &QAction::triggered, this, &PreferencesWindowController::closeWindow);
    window_->addAction(close);
    // Comes last so that a stored frame replaces the default size of 1000 by 640 set above.
    restoreFrame();
}

// Builds the icon and title for one sidebar row. The 19 pixel icon is centred in a 23 pixel label,
// which leaves 2 pixels on each side. The title label is also handed to the cell as its text
// field.
QWidget* PreferencesWindowController::makeRowCell(const Preferenceable& page) const {
    auto* cell = new ThemeTableCellView;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(9, 0, 6, 0);
    layout->setSpacing(10);
    auto* image = new QLabel;
    image->setFixedSize(23, 23);
    image->setPixmap(page.pageIcon().pixmap(QSize(19, 19)));
    image->setAlignment(Qt::AlignCenter);
    auto* label = new QLabel(page.pageTitle());
    QFont font = label->font();
    font.setPointSizeF(13);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    layout->addWidget(image);
    layout->addWidget(label, 1);
    cell->setTextField(label);
    return cell;
}

void PreferencesWindowController::selectPage(qsizetype index) {
    // On the first call selectedIndex_ is empty and so differs from any index, which lets page 0
    // through.
    if (index < 0 || index >= pageCount() || selectedIndex_ == index) {
        return;
    }
    // A line edit that holds the focus emits editingFinished when it loses it. Clearing the focus
    // therefore lets the old page store a pending edit before its view is taken away.
    if (QWidget* focused = window_->focusWidget()) {
        focused->clearFocus();
    }
    // The old view is detached, not deleted: its page still owns it and can show it again later.
    // Without a parent it is also no longer destroyed along with the window.
    if (selectedIndex_) {
        QWidget* shown = page(*selectedIndex_)->view();
        shown->hide();
        pageContainer_->layout()->removeWidget(shown);
        shown->setParent(nullptr);
    }
    selectedIndex_ = index;
    QWidget* view = page(index)->view();
    pageContainer_->layout()->addWidget(view);
    view->show();
    pageHeading_->setText(preferenceable(index)->pageTitle());
    {
        // Moves the sidebar row along when the call came from code. The signal is blocked so that
        // the change does not come back into selectPage.
        const QSignalBlocker blocker(sidebar_);
        sidebar_->setCurrentRow(static_cast<int>(index));
    }
    // Refreshes the page on each switch to it, since its settings may have changed while it was
    // out of view.
    preferenceable(index)->reloadPage();
}

void PreferencesWindowController::selectPage(Preferencer::Tab tab) {
    for (qsizetype index = 0; index < pageCount(); ++index) {
        if (preferenceable(index)->tab() == tab) {
            selectPage(index);
            return;
        }
    }
}

// Runs once from the constructor and again for each theme notification, so it has to undo whatever
// the previous theme left, such as a hidden material or a filled viewport.
void PreferencesWindowController::applyTheme() {
    const ThemeService& service = ThemeService::shared();
    fill(window_, service.color(ThemeColorKey::windowBackground));
    // A theme with its own sidebar colour hides the material and paints the list viewport.
    // Otherwise the viewport is left unpainted, so that the material behind it shows through.
    const bool customSidebar = service.definesColor(ThemeColorKey::sidebarBackground);
    fill(sidebarContainer_, service.color(ThemeColorKey::sidebarBackground));
    // The stand-in for the desktop's sidebar material takes the window colour
    // of the appearance now applied.
    fill(sidebarMaterial_, QPalette().color(QPalette::Window));
    sidebarMaterial_->setVisible(!customSidebar);
    sidebarMaterial_->setGeometry(sidebarContainer_->rect());
    // Keeps the material behind the list, which shares its parent.
    sidebarMaterial_->lower();
    if (customSidebar) {
        fill(sidebar_->viewport(), service.color(ThemeColorKey::sidebarBackground));
    } else {
        sidebar_->viewport()->setAutoFillBackground(false);
    }
    applyThemeColorsRecursively(sidebarContainer_);
    fill(detailView_, service.color(ThemeColorKey::windowBackground));
    applyThemeColorsRecursively(detailView_);
    sidebar_->viewport()->update();
}

void PreferencesWindowController::closeWindow() {
    window_->close();
}

// Only watches: the result comes from the base class, which returns false, so the window still
// handles the events itself.
bool PreferencesWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        // Settings may have been changed elsewhere while another window was active.
        case QEvent::WindowActivate:
            reloadLoadedPages();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // Leaves out moves and resizes of a hidden window and those made by restoreFrame, so
            // that only changes to the window on screen are stored.
            if (window_->isVisible() && !restoringFrame_) {
                saveFrame();
            }
            if (event->type() == QEvent::Resize && sidebarMaterial_) {
                sidebarMaterial_->setGeometry(sidebarContainer_->rect());
            }
            break;
        case QEvent::Close:
            saveFrame();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Skips pages whose view is not loaded, as they have no controls to refresh.
void PreferencesWindowController::reloadLoadedPages() {
    for (qsizetype index = 0; index < pageCount(); ++index) {
        if (page(index)->isViewLoaded()) {
            preferenceable(index)->reloadPage();
        }
    }
}

void PreferencesWindowController::restoreFrame() {
    const auto saved = UserDefaults::standard()->stringForKey(frameAutosaveKey);
    if (!saved) {
        return;
    }
    // The stored text must hold four whole numbers. All are parsed before the window is touched,
    // so a damaged value leaves the default frame whole.
    const QStringList parts = saved->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4) {
        return;
    }
    std::array<int, 4> numbers{};
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        bool ok = false;
        numbers[index] = parts[static_cast<qsizetype>(index)].toInt(&ok);
        if (!ok) {
            return;
        }
    }
    restoringFrame_ = true;
    window_->move(numbers[0], numbers[1]);
    // A stored size below the minimum is raised: "100 80 1000 500" gives a window of 1000 by 600.
    window_->resize(std::max(numbers[2], minimumWidth), std::max(numbers[3], minimumHeight));
    restoringFrame_ = false;
}

void PreferencesWindowController::saveFrame() const {
    const QRect frame = window_->geometry();
    // A frame that cannot be written only costs the placement next time.
    static_cast<void>(
        UserDefaults::standard()->setObject(frameAutosaveKey, QStringLiteral("%1 %2 %3 %4")
                                                                  .arg(frame.x())
                                                                  .arg(frame.y())
                                                                  .arg(frame.width())
                                                                  .arg(frame.height())));
}

} // namespace quillmar
