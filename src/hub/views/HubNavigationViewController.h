#pragma once

#include "theme/ViewController.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTreeView;

namespace quillmar {

struct Notification;
class HubNavigationCellView;
class HubNavigationModel;
class HubNavigationOutlineView;
class HubService;

// The Hub's part of the left sidebar: one row "Feed" and, beneath it, one
// row per Hub category in the service's order, with a green dot on the
// categories that have new messages. Choosing a row tells the host which
// category the feed shows (none for "Feed"); each update() rebuilds the
// rows from the service and reconciles the selected row with the service's
// selected category.
class HubNavigationViewController : public ViewController {
    Q_OBJECT
public:
    // A row, told apart by identity: the same object stands for the same
    // category across updates.
    struct Item {
        std::optional<QString> category;
        QString name;
        bool hasNewMessages = false;
    };

    struct Selection {
        enum class Kind { category, none, feed };
        Kind kind = Kind::none;
        QString categoryID;

        static Selection none() { return {}; }
        static Selection feed() { return {Kind::feed, {}}; }
        static Selection of(const QString& id) { return {Kind::category, id}; }
        std::optional<QString> reportedCategory() const {
            return kind == Kind::category ? std::optional(categoryID) : std::nullopt;
        }
        bool operator==(const Selection&) const = default;
    };

    HubNavigationViewController();
    ~HubNavigationViewController() override;

    // Called with the chosen category, or none for "Feed" and for no row.
    std::function<void(const std::optional<QString>&)> onCategorySelected;

    void update(const HubService& service);
    // The outline takes the keyboard focus; while it is hidden, nothing in
    // the window has it.
    void focus();
    // Selects the row of selection (or none).
    void applySelection();

    // Hosts that set the selection themselves store it, raise the flag,
    // applySelection(), lower the flag and report a change themselves.
    const Selection& selection() const { return selection_; }
    void setSelection(const Selection& selection) { selection_ = selection; }
    bool isUpdatingSelection() const { return isUpdatingSelection_; }
    void setUpdatingSelection(bool updating) { isUpdatingSelection_ = updating; }

    const Item& feedItem() const { return *feedItem_; }
    const QList<std::shared_ptr<Item>>& categories() const { return categories_; }
    QTreeView* outlineView() const;
    bool isFeedExpanded() const;
    // The cell of a row: none for "Feed", else the category's.
    HubNavigationCellView* cellFor(const std::optional<QString>& categoryID) const;
    int rowHeight() const;

    void setUpAppearance() override;
    void applyTheme() override;

protected:
    QWidget* loadView() override;

private:
    // Applies change to the rows while the outline reloads.
    void reloadOutline(const std::function<void()>& change);
    void outlineSelectionDidChange();
    void settingsDidChange(const Notification& notification);
    void clickedEmptySpace();

    std::shared_ptr<Item> feedItem_;
    QList<std::shared_ptr<Item>> categories_;
    Selection selection_;
    bool isUpdatingSelection_ = false;
    HubNavigationModel* model_;
    HubNavigationOutlineView* outlineView_ = nullptr;
};

} // namespace quillmar
