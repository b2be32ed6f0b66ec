#pragma once

#include "app/shell/OpenAnythingItem.h"
#include "theme/ViewController.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class QLabel;
class QListView;
class QMenu;
class QWidget;

namespace quillmar {

class NoFocusRingTextField;
class OpenAnythingCell;
class OpenAnythingDelegate;
class OpenAnythingGlassCard;
class OpenAnythingOverlayView;
class OpenAnythingResultModel;
class TemplateImageView;

// The quick-open panel ("Open Anything"): an overlay over the main window
// with a search card and a results card. An empty search text lists the
// recently opened items, any other text the items of all sources whose names
// contain it (OpenAnythingResults). The keyboard stays in the search field:
// Up and Down move the selection, Tab completes the selected name, Return
// opens the selected item through the delegate and Escape closes the panel,
// giving the focus back. Main thread only.
class OpenAnythingController : public ViewController {
    Q_OBJECT
public:
    explicit OpenAnythingController(QObject* parent = nullptr);
    ~OpenAnythingController() override;

    // Not owned; must outlive the controller or be cleared first.
    void setDelegate(OpenAnythingDelegate* delegate) { delegate_ = delegate; }

    // Covers the window (a top-level widget) with the panel, clears the
    // search text, lists the recent items and takes the keyboard focus,
    // remembering who had it. Nothing while showing.
    void show(QWidget* window);
    // Takes the panel off its window. Only when the focus was in the panel
    // and restoringFocus is set, the widget that had it before gets it back,
    // provided it is still visible in the same window.
    void dismiss(bool restoringFocus);
    // The view is loaded and in a window.
    bool isShowing() const;

    // Rebuilds the list from the search text; selects the first row.
    void reloadResults();
    // Opens the item: closes the panel (focus stays with the window), then
    // hands a file to the delegate.
    void open(const OpenAnythingItem& item);
    // Fills the result menu for a right click on a row (none: on no row, so
    // the selected row counts).
    void menuNeedsUpdate(std::optional<int> clickedRow);

    // What "Show in File Manager" runs; revealInFileViewer() by default.
    void setFileRevealer(std::function<void(const QUrl&)> revealer);

    void applyTheme() override;
    void applyFonts();
    void layoutPanel();
    qreal resultRowHeight() const;

    const QList<OpenAnythingItem>& source() const;
    bool isShowingRecents() const { return isShowingRecents_; }
    std::optional<OpenAnythingItem> contextItem() const { return contextItem_; }
    // The selected row, -1 for none.
    int selectedRow() const;
    qreal searchIconSide() const { return searchIconSide_; }

    OpenAnythingOverlayView* overlay() const { return overlay_; }
    OpenAnythingGlassCard* searchCard() const { return searchCard_; }
    OpenAnythingGlassCard* resultsCard() const { return resultsCard_; }
    NoFocusRingTextField* searchField() const { return searchField_; }
    TemplateImageView* searchIcon() const { return searchIcon_; }
    TemplateImageView* returnHint() const { return returnHint_; }
    QLabel* sectionLabel() const { return sectionLabel_; }
    QLabel* keyboardHint() const { return keyboardHint_; }
    QLabel* emptyLabel() const { return emptyLabel_; }
    QListView* resultTable() const { return resultTable_; }
    QMenu* resultMenu() const { return resultMenu_; }

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpSearchCard();
    void setUpResultsCard();
    // The keys the panel takes from the search field.
    static bool isPanelKey(int key);
    // Keyboard commands of the search field; true when handled.
    bool handleKey(int key);
    void selectRow(int row);
    void deselectAll();
    void openClickedResult(int row);
    void removeContextItemFromRecents();
    void applyFieldEditorColors();
    void restylePlaceholder();
    void settingsDidChange();

    OpenAnythingDelegate* delegate_ = nullptr;
    OpenAnythingOverlayView* overlay_ = nullptr;
    OpenAnythingGlassCard* searchCard_ = nullptr;
    OpenAnythingGlassCard* resultsCard_ = nullptr;
    TemplateImageView* searchIcon_ = nullptr;
    NoFocusRingTextField* searchField_ = nullptr;
    TemplateImageView* returnHint_ = nullptr;
    QLabel* sectionLabel_ = nullptr;
    QLabel* keyboardHint_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QListView* resultTable_ = nullptr;
    OpenAnythingResultModel* model_ = nullptr;
    OpenAnythingCell* cell_ = nullptr;
    QMenu* resultMenu_ = nullptr;
    qreal searchIconSide_ = 26;
    bool isShowingRecents_ = true;
    std::optional<OpenAnythingItem> contextItem_;
    QPointer<QWidget> previousFirstResponder_;
    std::function<void(const QUrl&)> revealFile_;
};

} // namespace quillmar
