/*
 * Shows a list of actions as a child panel of the owner window and reports the chosen one through
 * onSelect. The panel takes no focus: while it is shown, an event filter on the application hands
 * it the owner window's keys and notices clicks elsewhere and deactivation. show() installs that
 * filter and dismiss() removes it. The keyboard and the mouse both work on selectedIndex_, which
 * highlightRows() turns into row colours.
 */
#include "documents/FileFinderWindow.h"

#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "storage/Settings.h"
#include "theme/InterfaceFonts.h"
#include "theme/SystemColors.h"
#include "theme/ThemeService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// Looked up at every use rather than stored, so a repaint after a theme change gets the new
// colours.
const SystemColors& currentColors() {
    return SystemColors::of(isDarkThemeActive() ? Appearance::dark : Appearance::light);
}

} // namespace

// One row: its text on a rounded background, which shows while the row is
// the highlighted one.
class LinkedFileAutocompleteRow : public QLabel {
public:
    void setBackground(const QColor& color) {
        background_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // The inner block ends this painter before QLabel paints its text over the background,
            // as a widget takes only one active painter at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(background_);
            painter.drawRoundedRect(QRectF(rect()), FileFinderWindow::rowCornerRadius,
                                    FileFinderWindow::rowCornerRadius);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor background_ = Qt::transparent;
};

FileFinderWindow::FileFinderWindow(QList<LinkedFileAutocompleteAction> actions,
                                   QWidget* ownerWindow)
    : QFrame(ownerWindow)
    , actions_(std::move(actions))
    , ownerWindow_(ownerWindow) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::NoFrame);
    const auto count = int(actions_.size());
    // Each row takes 32 (rowHeight plus rowSpacing) and the insets 12: three rows give 108, and
    // one row gives 44, so the minimum matters only for an empty list.
    setFixedSize(width, std::max(44, 32 * count + 12));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(rowSpacing);
    const QFont font = interfaceFont(Settings::interfaceFontOption(),
                                     QApplication::font().pointSizeF(), QFont::Normal);
    for (const auto& action : actions_) {
        // A match's row shows its subtitle, not what title() returns for it; only the row that
        // creates a note takes its text from title().
        const QString text = std::holds_alternative<MDLinkedFileMatch>(action)
                                 ? std::get<MDLinkedFileMatch>(action).subtitle
                                 : title(action);
        auto* row = new LinkedFileAutocompleteRow;
        row->setFont(font);
        row->setFixedSize(rowWidth, rowHeight);
        row->setContentsMargins(5, 5, 5, 5);
        // The 10 are the left and right margins of 5, which leaves 318 for the text; eliding in
        // the middle keeps its start and end readable.
        row->setText(row->fontMetrics().elidedText(text, Qt::ElideMiddle, rowWidth - 10));
        layout->addWidget(row);
        rows_.append(row);
    }
    layout->addStretch();
    highlightRows();
    NotificationCenter::defaultCenter().addObserver(this, notifications::systemThemeUpdated,
                                                    [this](const Notification&) {
                                                        highlightRows();
                                                        update();
                                                    });
    // An explicitly hidden child stays hidden when its parent is shown, so the list appears only
    // through show().
    hide();
}

FileFinderWindow::~FileFinderWindow() {
    // The observer's lambda captures this, so it must not outlast the object. onDismiss is not
    // called on destruction.
    NotificationCenter::defaultCenter().removeObserver(this);
    qApp->removeEventFilter(this);
}

QLabel* FileFinderWindow::rowLabel(int index) const {
    return rows_.value(index);
}

QString FileFinderWindow::title(const LinkedFileAutocompleteAction& action) {
    if (const auto* match = std::get_if<MDLinkedFileMatch>(&action)) {
        return match->title;
    }
    //: Linked file autocomplete
    return tr("Create note \u201c%1\u201d").arg(std::get<LinkedFileCreateAction>(action).name);
}

void FileFinderWindow::show(const QRect& anchorRect) {
    if (!ownerWindow_) {
        return;
    }
    const QSize bounds = ownerWindow_->size();
    int x = anchorRect.left();
    // For an anchor at top 500 with height 20, y is 524. A list 108 high in an owner 600 high
    // would end at 632, past 592, so it goes above, at 388.
    int y = anchorRect.top() + anchorRect.height() + anchorGap;
    if (y + height() > bounds.height() - edgeMargin) {
        y = anchorRect.top() - anchorGap - height();
    }
    // The left margin wins over the right one: in an owner too narrow for both, x stays at
    // edgeMargin.
    x = std::max(std::min(x, bounds.width() - width - edgeMargin), edgeMargin);
    move(x, y);
    isShowed_ = true;
    QFrame::show();
    raise();
    // On the application, the filter sees a key before the editor does. Installing it again does
    // not double it.
    qApp->installEventFilter(this);
}

void FileFinderWindow::dismiss() {
    qApp->removeEventFilter(this);
    if (!isShowed_) {
        return;
    }
    // Cleared before the callback, so a dismiss() from within onDismiss returns early and the
    // callback runs once per showing.
    isShowed_ = false;
    hide();
    if (onDismiss) {
        onDismiss();
    }
}

void FileFinderWindow::select(int index) {
    if (index < 0 || index >= actions_.size()) {
        return;
    }
    selectedIndex_ = index;
    // The highlight moves before onSelect runs, as the list may stay up afterwards.
    highlightRows();
    if (onSelect) {
        onSelect(actions_[index]);
    }
}

void FileFinderWindow::highlightRows() {
    const SystemColors& colors = currentColors();
    for (int index = 0; index < rows_.size(); ++index) {
        const bool selected = index == selectedIndex_;
        rows_[index]->setBackground(selected ? colors.selectedTextBackground
                                             : QColor(Qt::transparent));
        QPalette palette = rows_[index]->palette();
        palette.setColor(QPalette::WindowText,
                         selected ? colors.alternateSelectedControlText : colors.label);
        rows_[index]->setPalette(palette);
    }
}

void FileFinderWindow::paintEvent(QPaintEvent*) {
    const SystemColors& colors = currentColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one-point outline lies inside the bounds.
    painter.setPen(QPen(colors.separator, 1));
    painter.setBrush(colors.windowBackground);
    // A pen of width 1 is centred on its path, so moving the path in by 0.5 keeps the whole line
    // inside the widget; the radius shrinks by the same 0.5, so the outer edge still curves with
    // cornerRadius.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5,
                            cornerRadius - 0.5);
}

bool FileFinderWindow::handleKey(int key) {
    const auto count = int(actions_.size());
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With no rows, index 0 is not below count 0 and nothing is chosen, but the key is still
        // consumed.
        if (selectedIndex_ < count && onSelect) {
            onSelect(actions_[selectedIndex_]);
        }
        return true;
    case Qt::Key_Escape:
        dismiss();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // std::clamp needs a lower bound that is not above the upper one, which an empty list
        // would break (0 and -1). The selection stops at the ends: with three rows, Down on index
        // 2 stays there.
        if (count > 0) {
            selectedIndex_ =
                std::clamp(selectedIndex_ + (key == Qt::Key_Up ? -1 : 1), 0, count - 1);
            highlightRows();
        }
        return true;
    default:
        return false;
    }
}

void FileFinderWindow::mousePressEvent(QMouseEvent* event) {
    for (int index = 0; index < rows_.size(); ++index) {
        // Row geometry and the event position are both in this widget's coordinates. A press in a
        // gap between rows chooses nothing.
        if (rows_[index]->geometry().contains(event->position().toPoint())) {
            select(index);
            return;
        }
    }
}

bool FileFinderWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!isShowed_ || !ownerWindow_) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Qt first delivers a key to the native window's object, which is no QWidget; letting that
        // pass keeps one press from being handled twice. Shift is not in the mask, so Shift+Return
        // chooses like Return, while Ctrl, Alt and Meta combinations go on.
        if (!widget || widget->window() != ownerWindow_->window() ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            return false;
        }
        return handleKey(key->key());
    }
    case QEvent::MouseButtonPress:
        // Presses on the panel or its rows are left to mousePressEvent(). Returning false lets an
        // outside click reach its target as well.
        if (widget && widget != this && !isAncestorOf(widget)) {
            dismiss();
        }
        return false;
    case QEvent::ApplicationDeactivate:
    case QEvent::WindowDeactivate:
        // Other windows of the application can lose activation too; only the owner's window or the
        // whole application closes the list.
        if (watched == qApp || watched == ownerWindow_->window()) {
            dismiss();
        }
        return false;
    default:
        return false;
    }
}

} // namespace quillmar
