/*
 * Shows a popup in which a search field filters a grid of emoji. Each text change rebuilds the
 * grid through showMatches(), which also highlights the first cell. Keyboard focus stays in the
 * field, and an event filter on it passes navigation keys to the grid and turns Return into a
 * choice. Clicks and Return both end in choose(), which closes the popup and emits emojiChosen().
 */
#include "theme/EmojiChooser.h"

#include "storage/EmojiCatalog.h"
#include "storage/EmojiNames.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

namespace quillmar {

namespace {

constexpr QSize popupSize{324, 300};
constexpr int cellSize = 36;
constexpr double emojiPointSize = 20;

} // namespace

EmojiChooser::EmojiChooser(QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , searchField_(new QLineEdit(this))
    , grid_(new QListWidget(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    resize(popupSize);

    //: Emoji chooser search field placeholder
    searchField_->setPlaceholderText(tr("Search Emoji"));
    searchField_->setClearButtonEnabled(true);
    searchField_->installEventFilter(this);
    connect(searchField_, &QLineEdit::textChanged, this, &EmojiChooser::showMatches);

    grid_->setViewMode(QListView::IconMode);
    grid_->setMovement(QListView::Static);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setUniformItemSizes(true);
    grid_->setGridSize(QSize(cellSize, cellSize));
    grid_->setWordWrap(false);
    // A click on a cell must not take the focus from the search field, whose event filter handles
    // the keys.
    grid_->setFocusPolicy(Qt::NoFocus);
    QFont font = grid_->font();
    font.setPointSizeF(emojiPointSize);
    grid_->setFont(font);
    connect(grid_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(grid_->row(item)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(searchField_);
    layout->addWidget(grid_);
    // The first fill is explicit, since textChanged has not been emitted yet; an empty query
    // stands for no search.
    showMatches(QString());
}

void EmojiChooser::popUp(const QRect& anchor) {
    QWidget* owner = parentWidget();
    QRect bounds = owner->window()->geometry();
    if (const QScreen* screen = owner->screen()) {
        bounds = bounds.intersected(screen->availableGeometry());
    }
    const QPoint below = owner->mapToGlobal(anchor.bottomLeft());
    // In bounds from 0 to 999, a popup 324 wide can start at 676 at most. The inner max keeps the
    // upper limit from falling below the lower one, which std::clamp requires, when the popup is
    // larger than the bounds.
    const int x =
        std::clamp(below.x(), bounds.left(), std::max(bounds.left(), bounds.right() - width() + 1));
    const int y =
        std::clamp(below.y(), bounds.top(), std::max(bounds.top(), bounds.bottom() - height() + 1));
    // The rectangle of the popup's content, whatever frame the platform adds.
    setGeometry(QRect(QPoint(x, y), size()));
    show();
    searchField_->setFocus(Qt::PopupFocusReason);
}

QStringList EmojiChooser::shownEmoji() const {
    QStringList emoji;
    for (int row = 0; row < grid_->count(); ++row) {
        emoji.append(grid_->item(row)->text());
    }
    return emoji;
}

void EmojiChooser::choose(int row) {
    const QListWidgetItem* item = grid_->item(row);
    // An empty grid has current row -1, which has no item: Return then does nothing and the popup
    // stays open.
    if (!item) {
        return;
    }
    const QString emoji = item->text();
    // The text is copied first. With WA_DeleteOnClose, close() defers the deletion to the event
    // loop, so the signal can still be emitted.
    close();
    emit emojiChosen(emoji);
}

void EmojiChooser::showMatches(const QString& query) {
    grid_->clear();
    const auto addCell = [this](const QString& emoji, const QString& name) {
        auto* item = new QListWidgetItem(emoji, grid_);
        item->setTextAlignment(Qt::AlignCenter);
        item->setToolTip(name);
        item->setData(Qt::AccessibleTextRole, name.isEmpty() ? emoji : name);
    };
    const auto typed = trailingEmoji(query.trimmed());
    if (typed) {
        addCell(*typed, QString());
    }
    for (const NamedEmoji& entry : emojiMatching(query)) {
        // Skips the typed emoji, which already has the first cell. Without a typed emoji the
        // comparison holds for each entry.
        if (entry.emoji != typed) {
            addCell(entry.emoji, entry.name);
        }
    }
    grid_->setCurrentRow(grid_->count() > 0 ? 0 : -1);
}

// The arrow keys move the highlight while the search field keeps the focus.
bool EmojiChooser::eventFilter(QObject* watched, QEvent* event) {
    if (watched != searchField_ || event->type() != QEvent::KeyPress) {
        return QFrame::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose(grid_->currentRow());
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // The grid never has the focus, so the key is sent to it by hand; returning true keeps it
        // from the field.
        QApplication::sendEvent(grid_, event);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Once there is text, these keys move the text cursor instead.
        if (searchField_->text().isEmpty()) {
            QApplication::sendEvent(grid_, event);
            return true;
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace quillmar
