#pragma once

#include <QList>
#include <QString>

class QAbstractItemView;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace quillmar {

class SettingsCardView;

// The building blocks every settings page and form is laid out from, so that
// all pages share one look. Each returns a new widget without a parent.

// A wrapping secondary-text label (12 pt).
QLabel* makeSettingsCaption(const QString& text);
// Title (and caption) on the left taking the spare width, the control on the
// right at its own size; the control is named after the title.
QWidget* makeSettingsRow(const QString& title, const QString& caption, QWidget* control);
// The views stacked in a card, with a separator line between neighbours.
SettingsCardView* makeSettingsCard(const QList<QWidget*>& views);
// A semibold heading above a card of the rows.
QWidget* makeSettingsSection(const QString& title, const QList<QWidget*>& rows);
// A single-line field 28 high; secure fields hide what is typed.
QLineEdit* makeFormTextField(const QString& placeholder, bool secure);
// A caption above a control.
QWidget* makeFormFieldRow(const QString& label, QWidget* control);
QPushButton* makeFormButton(const QString& title);
// A flat single-column list without header or frame, named title, that
// always keeps one row selected.
void configureSettingsList(QAbstractItemView* list, const QString& title);
// The height of a row of a settings list.
inline constexpr int settingsListRowHeight = 34;
// Fits a list of such rows to its rows, at least one and up to five; more
// scroll.
void fitSettingsListHeight(QListWidget* list);

// text cut in the middle to fit width in widget's font.
QString middleElided(const QWidget* widget, const QString& text, int width);

// A label in the semibold 13 pt heading style.
QLabel* makeSettingsHeading(const QString& text);

} // namespace quillmar
