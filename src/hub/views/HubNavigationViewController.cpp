/*
 * Keeps a two-level outline in step with the Hub service and reports the chosen category. update()
 * builds the new rows, reconciles selection_, reloads the model with fresh cell widgets and
 * applies the selection to the outline. A click travels the other way, through
 * outlineSelectionDidChange() to selection_ and onCategorySelected. isUpdatingSelection_ separates
 * the two directions, so that changes made by code are not taken for the user's. The model keeps
 * no rows of its own: it reads feedItem_ and categories_ by reference.
 */
#include "hub/views/HubNavigationViewController.h"

#include "hub/HubService.h"
#include "hub/views/HubNavigationCellView.h"
#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "storage/Settings.h"
#include "theme/InterfaceFonts.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeView>
#include <QVBoxLayout>

namespace quillmar {

using Item = HubNavigationViewController::Item;

// The outline's data: the "Feed" row at the top level and the categories
// beneath it. Indexes carry their Item, so rows are told apart by identity.
class HubNavigationModel : public QAbstractItemModel {
public:
    HubNavigationModel(const std::shared_ptr<Item>& feed,
                       const QList<std::shared_ptr<Item>>& categories)
        : feed_(feed)
        , categories_(categories) {}

    // Indexes hold raw Item pointers, so an old one must not be used after change() has dropped
    // its Item; the reset signals around the call make views discard theirs.
    void reset(const std::function<void()>& change) {
        beginResetModel();
        change();
        endResetModel();
    }
    // Makes the view lay out again and ask for new size hints. Unlike a reset it keeps expansion,
    // selection and cell widgets, as no row moves.
    void rowHeightsChanged() { emit layoutChanged(); }

    Item* itemAt(const QModelIndex& index) const {
        return index.isValid() ? static_cast<Item*>(index.internalPointer()) : nullptr;
    }
    // Searches by address, one category after another; an Item that is no longer listed gives an
    // invalid index.
    QModelIndex indexOf(const Item* item) const {
        if (item == feed_.get())
            return createIndex(0, 0, feed_.get());
        for (int row = 0; row < categories_.size(); ++row) {
            if (categories_[row].get() == item)
                return createIndex(row, 0, categories_[row].get());
        }
        return {};
    }

    // An invalid parent stands for the root, whose one row is Feed. Under Feed, row n is
    // categories_[n], and categories have no children.
    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        if (column != 0 || row < 0)
            return {};
        if (!parent.isValid())
            return row == 0 ? createIndex(0, 0, feed_.get()) : QModelIndex();
        if (itemAt(parent) == feed_.get() && row < categories_.size())
            return createIndex(row, 0, categories_[row].get());
        return {};
    }
    QModelIndex parent(const QModelIndex& child) const override {
        const Item* item = itemAt(child);
        return item && item != feed_.get() ? createIndex(0, 0, feed_.get()) : QModelIndex();
    }
    int rowCount(const QModelIndex& parent) const override {
        if (!parent.isValid())
            return 1;
        return itemAt(parent) == feed_.get() ? static_cast<int>(categories_.size()) : 0;
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override {
        const Item* item = itemAt(index);
        if (!item)
            return {};
        // The row's cell widget draws the name; a display text would be
        // drawn beneath it a second time.
        if (role == Qt::AccessibleTextRole)
            return item->name;
        // Width -1 leaves the width open. A base size of 13 gives a height of 28; rowHeight()
        // repeats this formula, so the two must change together.
        if (role == Qt::SizeHintRole)
            return QSize(-1, static_cast<int>(Settings::interfaceBaseFontSize()) + 15);
        return {};
    }

private:
    // References to the controller's members, so rows replaced inside reset() are seen without
    // being handed over. The model must not be read once those members are gone.
    const std::shared_ptr<Item>& feed_;
    const QList<std::shared_ptr<Item>>& categories_;
};

// A press below the last row clears the selection, as in an outline with an
// empty selection allowed; presses on rows work as usual.
class HubNavigationOutlineView : public QTreeView {
public:
    std::function<void()> onEmptySpaceClick;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (!indexAt(event->position().toPoint()).isValid()) {
            if (onEmptySpaceClick)
                onEmptySpaceClick();
            event->accept();
            return;
        }
        QTreeView::mousePressEvent(event);
    }
};

HubNavigationViewController::HubNavigationViewController()
    //: Hub
    : feedItem_(std::make_shared<Item>(Item{std::nullopt, tr("Feed"), false}))
    , model_(new HubNavigationModel(feedItem_, categories_)) {
    // A view does not take ownership in setModel(), so the controller owns the model as its
    // parent.
    model_->setParent(this);
}

HubNavigationViewController::~HubNavigationViewController() = default;

QWidget* HubNavigationViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("hubNavigation"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    outlineView_ = new HubNavigationOutlineView;
    outlineView_->setObjectName(QStringLiteral("hubNavigationOutline"));
    outlineView_->setHeaderHidden(true);
    outlineView_->setIndentation(10);
    outlineView_->setFrameShape(QFrame::NoFrame);
    outlineView_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view measures one row and uses that height for the others, which works because data()
    // gives the same hint for each row.
    outlineView_->setUniformRowHeights(true);
    outlineView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outlineView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outlineView_->setExpandsOnDoubleClick(true);
    //: Hub
    outlineView_->setAccessibleName(tr("Hub navigation"));
    outlineView_->setModel(model_);
    outlineView_->onEmptySpaceClick = [this] { clickedEmptySpace(); };
    // setModel() creates the selection model, so this connection has to come after it.
    connect(outlineView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HubNavigationViewController::outlineSelectionDidChange);
    layout->addWidget(outlineView_);
    // Hidden until the service lists categories.
    outlineView_->hide();

    isUpdatingSelection_ = true;
    // The change is empty, but the reload still gives the Feed row its cell.
    reloadOutline([] {});
    outlineView_->expand(model_->indexOf(feedItem_.get()));
    outlineView_->clearSelection();
    isUpdatingSelection_ = false;
    return root;
}

QTreeView* HubNavigationViewController::outlineView() const {
    return outlineView_;
}

bool HubNavigationViewController::isFeedExpanded() const {
    return outlineView_ && outlineView_->isExpanded(model_->indexOf(feedItem_.get()));
}

int HubNavigationViewController::rowHeight() const {
    return static_cast<int>(Settings::interfaceBaseFontSize()) + 15;
}

// Gives null before the view is loaded and for an id that is not listed.
HubNavigationCellView*
HubNavigationViewController::cellFor(const std::optional<QString>& categoryID) const {
    if (!outlineView_)
        return nullptr;
    const Item* item = feedItem_.get();
    if (categoryID) {
        const auto found = std::ranges::find_if(
            categories_, [&](const auto& row) { return row->category == categoryID; });
        if (found == categories_.end())
            return nullptr;
        item = found->get();
    }
    return qobject_cast<HubNavigationCellView*>(outlineView_->indexWidget(model_->indexOf(item)));
}

// Reloads the rows with one cell each; the Feed row keeps whether the user
// collapsed it.
void HubNavigationViewController::reloadOutline(const std::function<void()>& change) {
    // Read before the reset, which collapses the rows.
    const bool feedExpanded = isFeedExpanded();
    model_->reset(change);
    const QModelIndex feed = model_->indexOf(feedItem_.get());
    if (feedExpanded)
        outlineView_->expand(feed);
    // A reset also discards the index widgets, so each row needs a new cell, and pointers from
    // cellFor() do not outlive a reload. The outline owns the cells it is given.
    const auto place = [&](const std::shared_ptr<Item>& item) {
        auto* cell = new HubNavigationCellView;
        cell->setObjectName(QStringLiteral("HubNavigationCell"));
        cell->configure(item->name, item == feedItem_, item->hasNewMessages);
        outlineView_->setIndexWidget(model_->indexOf(item.get()), cell);
    };
    place(feedItem_);
    for (const std::shared_ptr<Item>& item : std::as_const(categories_))
        place(item);
}

// view() comes first because loadView() creates outlineView_, which is used below without a null
// check.
void HubNavigationViewController::update(const HubService& service) {
    view();
    const bool hasCategories = !service.categories().isEmpty();
    outlineView_->setVisible(hasCategories);
    if (!hasCategories && outlineView_->window() &&
        outlineView_->window()->focusWidget() == outlineView_)
        focus();
    const bool hadCategories = !categories_.isEmpty();

    // Known rows are found by id and reused, which keeps their identity. With old rows A and B and
    // a service listing B and C, the result is the old B followed by a new C, and A is dropped.
    // Rows in categories_ are made with an id, so the dereference holds.
    QHash<QString, std::shared_ptr<Item>> byID;
    for (const std::shared_ptr<Item>& item : std::as_const(categories_))
        byID.insert(*item->category, item);
    QList<std::shared_ptr<Item>> rows;
    for (const HubCategory& category : service.categories()) {
        std::shared_ptr<Item> item = byID.value(category.id);
        if (!item)
            item = std::make_shared<Item>(Item{category.id, category.category, false});
        // Set on reused rows too, so a new name or dot state under the same id reaches the cell.
        item->name = category.category;
        item->hasNewMessages = service.categoriesWithNewMessages().contains(category.id);
        rows.append(item);
    }

    const Selection before = selection_;
    const std::optional<QString>& selected = service.selectedCategoryID();
    const bool listed =
        selected && std::ranges::any_of(service.categories(), [&](const HubCategory& category) {
            return category.id == *selected;
        });
    // A selected id that the service also lists wins over the local selection. Otherwise a
    // category selection falls back to none, while Feed stays: if the service selects nothing, a
    // selected "a" becomes none, but a selected Feed remains selected.
    if (listed)
        selection_ = Selection::of(*selected);
    else if (selection_.kind == Selection::Kind::category)
        selection_ = Selection::none();

    // Covers both the reload and applySelection(), whose selection signals would otherwise
    // overwrite selection_ and reach the host midway.
    isUpdatingSelection_ = true;
    reloadOutline([&] { categories_ = std::move(rows); });
    // The first categories after an empty list open Feed; later updates leave its state to
    // reloadOutline() and applySelection().
    if (!hadCategories && !categories_.isEmpty())
        outlineView_->expand(model_->indexOf(feedItem_.get()));
    applySelection();
    isUpdatingSelection_ = false;

    // Reported last, when rows, cells and selection agree, and only if the selection differs from
    // the one at the start.
    if (selection_ != before && onCategorySelected)
        onCategorySelected(selection_.reportedCategory());
}

// Carries selection_ over to the outline without changing it; for a category that is not listed,
// only the outline is cleared.
void HubNavigationViewController::applySelection() {
    if (!outlineView_)
        return;
    const Item* target = nullptr;
    switch (selection_.kind) {
    case Selection::Kind::none:
        outlineView_->clearSelection();
        return;
    case Selection::Kind::feed:
        target = feedItem_.get();
        break;
    case Selection::Kind::category: {
        const auto found = std::ranges::find_if(
            categories_, [&](const auto& row) { return row->category == selection_.categoryID; });
        if (found == categories_.end()) {
            outlineView_->clearSelection();
            return;
        }
        target = found->get();
        break;
    }
    }
    // A category row shows only under an open Feed, so this opens Feed even if the user had
    // collapsed it.
    if (target != feedItem_.get())
        outlineView_->expand(model_->indexOf(feedItem_.get()));
    const QModelIndex index = model_->indexOf(target);
    if (!index.isValid())
        return;
    // Moves the current index along with the selection, so the arrow keys continue from this row.
    outlineView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

// Turns the outline's selection into selection_ and reports it, also when no row is left selected.
void HubNavigationViewController::outlineSelectionDidChange() {
    if (isUpdatingSelection_)
        return;
    const QModelIndexList rows = outlineView_->selectionModel()->selectedIndexes();
    const Item* item = rows.isEmpty() ? nullptr : model_->itemAt(rows.first());
    if (!item)
        selection_ = Selection::none();
    else if (item == feedItem_.get())
        selection_ = Selection::feed();
    else if (item->category)
        selection_ = Selection::of(*item->category);
    else
        selection_ = Selection::none();
    if (onCategorySelected)
        onCategorySelected(selection_.reportedCategory());
}

// Does not raise isUpdatingSelection_, so clearing a selected row runs outlineSelectionDidChange()
// and the host is told of no category. With no row selected there is no change to signal.
void HubNavigationViewController::clickedEmptySpace() {
    outlineView_->setFocus(Qt::MouseFocusReason);
    outlineView_->clearSelection();
}

void HubNavigationViewController::focus() {
    if (!outlineView_ || !outlineView_->window())
        return;
    // A hidden widget cannot take the focus, so the window's focused widget gives it up instead.
    if (outlineView_->isHidden()) {
        if (QWidget* focused = outlineView_->window()->focusWidget())
            focused->clearFocus();
        return;
    }
    outlineView_->setFocus(Qt::OtherFocusReason);
}

void HubNavigationViewController::setUpAppearance() {
    ViewController::setUpAppearance();
    NotificationCenter::defaultCenter().addObserver(
        this, notifications::settingsChanged,
        [this](const Notification& notification) { settingsDidChange(notification); });
}

// A notification without a double under the scale key counts as scale 1.0.
void HubNavigationViewController::settingsDidChange(const Notification& notification) {
    const QVariant scale = notification.userInfo.value(QString(notifications::fontSizeScaleKey));
    // The font is applied here only when the view is its own window; a view embedded in another
    // window is passed over.
    if (!view()->window() || view()->window() == view())
        applyInterfaceFont(view(), scale.typeId() == QMetaType::Double ? scale.toDouble() : 1.0);
    model_->rowHeightsChanged();
}

void HubNavigationViewController::applyTheme() {
    ViewController::applyTheme();
    // outlineView_ is null until the view is loaded.
    if (!isViewLoaded())
        return;
    // The sidebar's own background shows through.
    view()->setAutoFillBackground(false);
    // The viewport is a widget of its own with its own palette, and the rows are drawn on it, so
    // clearing the outline alone is not enough.
    for (QWidget* widget : {static_cast<QWidget*>(outlineView_), outlineView_->viewport()}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Window, Qt::transparent);
        widget->setPalette(palette);
        widget->setAutoFillBackground(false);
    }
}

} // namespace quillmar
