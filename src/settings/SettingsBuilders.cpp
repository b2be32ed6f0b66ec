/*
 * Builds the labels, rows, cards, sections and form fields that settings pages are laid out from.
 * Small builders nest in larger ones: a section puts a heading over a card, and the card stacks
 * rows the caller has already made. The widgets created here start without a parent and gain one
 * once they sit in a layout that belongs to a widget, so the caller must place or delete what it
 * gets back. The last two functions instead adjust a list the caller already has.
 */
#include "settings/SettingsBuilders.h"

#include "settings/SettingsCardView.h"
#include "theme/DynamicThemeColor.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace quillmar {

namespace {

// Works on a copy of the widget's font, so the family and other attributes stay as they were. The
// weight is written on every call, so leaving it out resets a bold font to normal.
void setPointSize(QWidget* widget, double size, QFont::Weight weight = QFont::Normal) {
    QFont font = widget->font();
    font.setPointSizeF(size);
    font.setWeight(weight);
    widget->setFont(font);
}

QLabel* makeWrappingLabel(const QString& text, double size, DynamicThemeColor color) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    setPointSize(label, size);
    setThemeColor(label, color);
    // Wraps rather than widening its row.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The ignored width policy takes the size hint out of the layout, so this minimum is what
    // keeps a tight row from squeezing the text to nothing.
    label->setMinimumWidth(40);
    return label;
}

} // namespace

QLabel* makeSettingsCaption(const QString& text) {
    return makeWrappingLabel(text, 12, DynamicThemeColor::themeSecondaryText);
}

// Measures with the font the widget has now, so set the font first and elide again whenever the
// font or width changes.
QString middleElided(const QWidget* widget, const QString& text, int width) {
    return widget->fontMetrics().elidedText(text, Qt::ElideMiddle, width);
}

QLabel* makeSettingsHeading(const QString& text) {
    auto* label = new QLabel(text);
    setPointSize(label, 13, QFont::DemiBold);
    setThemeColor(label, DynamicThemeColor::themeText);
    return label;
}

QWidget* makeSettingsRow(const QString& title, const QString& caption, QWidget* control) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    column->addWidget(makeWrappingLabel(title, 13, DynamicThemeColor::themeText));
    // An empty caption adds no label at all, so the title does not carry an extra gap and blank
    // line below it.
    if (!caption.isEmpty()) {
        column->addWidget(makeSettingsCaption(caption));
    }
    layout->addLayout(column, 1);
    // Only the horizontal policy is replaced: the control stops growing sideways, while its own
    // vertical behaviour is kept.
    control->setSizePolicy(QSizePolicy::Fixed, control->sizePolicy().verticalPolicy());
    layout->addWidget(control, 0, Qt::AlignVCenter);
    // The visible title is a separate label, so assistive tools would not otherwise link it to the
    // control.
    control->setAccessibleName(title);
    return row;
}

SettingsCardView* makeSettingsCard(const QList<QWidget*>& views) {
    auto* card = new SettingsCardView;
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    // The line goes before every view but the first: three views give view, line, view, line,
    // view. An empty list gives a card with only its margins.
    for (qsizetype index = 0; index < views.size(); ++index) {
        if (index > 0) {
            auto* separator = new QFrame;
            separator->setFrameShape(QFrame::HLine);
            separator->setFrameShadow(QFrame::Sunken);
            layout->addWidget(separator);
        }
        layout->addWidget(views[index]);
    }
    return card;
}

QWidget* makeSettingsSection(const QString& title, const QList<QWidget*>& rows) {
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);
    layout->addWidget(makeSettingsHeading(title));
    layout->addWidget(makeSettingsCard(rows));
    return section;
}

QLineEdit* makeFormTextField(const QString& placeholder, bool secure) {
    auto* field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    // Password mode masks only the display; text() still returns what was typed.
    field->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
    setPointSize(field, 13);
    field->setFixedHeight(28);
    return field;
}

QWidget* makeFormFieldRow(const QString& label, QWidget* control) {
    auto* row = new QWidget;
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(makeSettingsCaption(label));
    layout->addWidget(control);
    return row;
}

QPushButton* makeFormButton(const QString& title) {
    return new QPushButton(title);
}

void configureSettingsList(QAbstractItemView* list, const QString& title) {
    list->setAccessibleName(title);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->viewport()->setAutoFillBackground(false);
}

void fitSettingsListHeight(QListWidget* list) {
    // The count is read once, so call this again after adding or removing rows. An empty list
    // still gets the height of one row, 8 + 1 * 36 = 44; three rows give 116, and five or more
    // stay at 188.
    const int rows = std::clamp(list->count(), 1, 5);
    list->setFixedHeight(8 + rows * (settingsListRowHeight + 2));
}

} // namespace quillmar
