/*
 * Paints the outline's rows and runs the inline rename field that covers a row's title. Summary
 * and match rows go straight to the search drawing helpers; for the others contentOf supplies the
 * title, font and icon content. Painting goes from back to front: the style's background, the icon
 * or spinner, the count badge, then the title in the width that is left. A rename begins in
 * createEditor, which remembers the row's item under its field, and ends in destroyEditor, which
 * takes the item out again and hands over the text.
 */
#include "sidebar/outline/SpaceOutlineRowDelegate.h"

#include "sidebar/outline/OutlineIcons.h"
#include "sidebar/outline/RequestNodeCellViewDelegate.h"
#include "sidebar/outline/SearchRowDrawing.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/SectionModel.h"
#include "storage/Settings.h"
#include "theme/SystemColors.h"
#include "theme/ThemeService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <cmath>

namespace quillmar {

namespace {

// Rows are the base font size plus room for the icon's margins.
constexpr double rowPadding = 15;
constexpr int iconWidth = 18;
constexpr int iconHeight = 14;
constexpr int iconTextGap = 6;
constexpr int spinnerSteps = 12;
// Dynamic property on the rename field that carries the row's name from setEditorData to the
// Escape handling in eventFilter.
constexpr const char* originalNameProperty = "quillmarOriginalName";

// Gives nothing for another model's index and for summary and match rows; createEditor then opens
// no field and paint draws no icon or title.
std::optional<OutlineRowContent> contentOf(const QModelIndex& index) {
    const auto* model = qobject_cast<const SpaceOutlineModel*>(index.model());
    if (!model) {
        return std::nullopt;
    }
    switch (model->kind(index)) {
    case SpaceOutlineModel::NodeKind::section:
        return OutlineRowContent::forSection(*model->section(index));
    case SpaceOutlineModel::NodeKind::folder:
        return OutlineRowContent::forFolder(*model->folder(index));
    case SpaceOutlineModel::NodeKind::file:
        return OutlineRowContent::forFile(*model->file(index));
    case SpaceOutlineModel::NodeKind::summary:
    case SpaceOutlineModel::NodeKind::match:
        break;
    }
    return std::nullopt;
}

// Draws twelve spokes, 30 degrees apart, whose opacity rises around the circle from 0.15 to 1.
// Raising phase by one turns the pattern one spoke clockwise.
void paintSpinner(QPainter* painter, const QRectF& box, int phase, const QColor& color) {
    const QPointF centre = box.center();
    const double radius = std::min(box.width(), box.height()) / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (int step = 0; step < spinnerSteps; ++step) {
        const double angle = 2 * M_PI * step / spinnerSteps;
        QColor spoke = color;
        // At phase 3, spoke 3 gives (3 + 12 - 3) % 12 = 0 and is faintest, while spoke 2 gives 11
        // of 11 and is opaque. Adding spinnerSteps first keeps the left side of the remainder from
        // going negative.
        spoke.setAlphaF(0.15 + 0.85 *
                                   ((step + spinnerSteps - phase % spinnerSteps) % spinnerSteps) /
                                   (spinnerSteps - 1));
        painter->setPen(QPen(spoke, 1.5, Qt::SolidLine, Qt::RoundCap));
        // Step 0 points straight up, and since y grows downwards, later steps go clockwise.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter->drawLine(centre + direction * radius * 0.45, centre + direction * radius);
    }
    painter->restore();
}

} // namespace

SpaceOutlineRowDelegate::SpaceOutlineRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

int SpaceOutlineRowDelegate::rowHeight() {
    // A fractional base size is rounded to whole pixels: 13.5 + 15 = 28.5 gives 29.
    return static_cast<int>(std::lround(Settings::interfaceBaseFontSize() + rowPadding));
}

QSize SpaceOutlineRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    // Only the width comes from the style; its height would vary with the row's font and icon, and
    // the rows must all be equally high.
    return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight()};
}

// The field covers the title, beside the icon.
QRect SpaceOutlineRowDelegate::textRect(const QRect& row) {
    // A row starting at x = 40 has its title at x = 66: 2 of margin, 18 of icon and 6 of gap.
    // paint and the rename field share this rectangle, so the typed text lies over the title.
    return row.adjusted(2 + iconWidth + iconTextGap, 0, -2, 0);
}

QWidget* SpaceOutlineRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                               const QModelIndex& index) const {
    const auto* model = qobject_cast<const SpaceOutlineModel*>(index.model());
    const auto content = contentOf(index);
    // Returning null opens no editor. contentOf has already ruled out summary and match rows, so
    // sections are the one kind left to exclude.
    if (!model || !content || model->kind(index) == SpaceOutlineModel::NodeKind::section) {
        return nullptr;
    }
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setFont(content->font);
    // Kept by field because the index may lead to another row, or none, by the time editing ends,
    // for example after the rows are rebuilt.
    renamedItems_.insert(field, model->item(index));
    return field;
}

void SpaceOutlineRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* field = qobject_cast<QLineEdit*>(editor)) {
        field->setText(index.data().toString());
        // Qt also calls this when the row's data changes during editing, so the name that Escape
        // returns to follows the text just set.
        field->setProperty(originalNameProperty, field->text());
    }
}

// Escape ends editing with the name the row had, so nothing is renamed.
bool SpaceOutlineRowDelegate::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // The base filter closes the editor on Escape, and destroyEditor then hands over whatever
        // the field holds, so the old name has to be in place before the event goes on.
        field->setText(field->property(originalNameProperty).toString());
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

// The name is handed over when the field goes away, however editing ended.
void SpaceOutlineRowDelegate::setModelData(QWidget*, QAbstractItemModel*,
                                           const QModelIndex&) const {}

void SpaceOutlineRowDelegate::updateEditorGeometry(QWidget* editor,
                                                   const QStyleOptionViewItem& option,
                                                   const QModelIndex&) const {
    editor->setGeometry(textRect(option.rect));
}

void SpaceOutlineRowDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // Taken out even when no rename delegate is set, so no entry outlives its field.
    const auto item = renamedItems_.take(editor);
    const auto* field = qobject_cast<QLineEdit*>(editor);
    if (renameDelegate_ && field) {
        renameDelegate_->commitRename(item, field->text());
    }
    // Comes last because the base class disposes of the field whose text was just read.
    QStyledItemDelegate::destroyEditor(editor, index);
}

void SpaceOutlineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const auto* model = qobject_cast<const SpaceOutlineModel*>(index.model());
    if (!model) {
        return;
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // With text and icon emptied, the style draws only the background and selection; both are
    // drawn by hand further down.
    background.text.clear();
    background.icon = {};
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    // A selection is emphasized while the outline has the focus in the
    // active window.
    const bool emphasized = (option.state & QStyle::State_Selected) &&
                            (option.state & QStyle::State_Active) && widget && widget->hasFocus();
    const auto& system =
        SystemColors::of(isDarkThemeActive() ? Appearance::dark : Appearance::light);
    // On an emphasized selection main and secondary text share one colour, so both stay readable
    // on the highlight.
    const auto colorOf = [&](bool secondary) {
        return emphasized
                   ? system.alternateSelectedControlText
                   : ThemeService::shared().color(secondary ? ThemeColorKey::secondaryTextColor
                                                            : ThemeColorKey::textColor);
    };
    const QRect rect = option.rect;
    // Summary and match rows have no icon and no content from contentOf, so they are finished
    // here.
    switch (model->kind(index)) {
    case SpaceOutlineModel::NodeKind::summary:
        search_rows::paintSummaryRow(painter, rect, index.data().toString(), colorOf(true));
        return;
    case SpaceOutlineModel::NodeKind::match:
        search_rows::paintMatchRow(painter, rect, model->matchItem(index)->match, colorOf(false),
                                   emphasized);
        return;
    default:
        break;
    }

    const auto content = contentOf(index);
    if (!content) {
        return;
    }
    const QColor textColor = colorOf(content->secondaryText);
    // Centred in the row's height: a 28 high row leaves 7 above and below. Dividing by 2.0 keeps
    // the half pixel of an odd height.
    const QRectF iconBox(rect.left() + 2, rect.top() + (rect.height() - iconHeight) / 2.0,
                         iconWidth, iconHeight);
    if (index.data(SpaceOutlineModel::loadingRole).toBool()) {
        paintSpinner(painter, iconBox, spinnerPhase_, textColor);
    } else {
        const QImage icon = outlineIconImage(*content, widget ? widget->devicePixelRatioF() : 1.0);
        // The size in layout units, not image pixels: an image 36 pixels wide with a pixel ratio
        // of 2 counts as 18 when it is centred.
        const QSizeF size = icon.deviceIndependentSize();
        painter->drawImage(QPointF(iconBox.center().x() - size.width() / 2,
                                   iconBox.center().y() - size.height() / 2),
                           icon);
    }

    QRect titleRect = textRect(rect);
    const auto detail = model->searchDetail(index);
    // A row without search detail asks for a badge with count 0.
    if (const auto badge = search_rows::countBadge(detail ? detail->matchCount : 0, rect,
                                                   search_rows::badgeFont())) {
        search_rows::paintCountBadge(painter, *badge, emphasized);
        // The title gives up the badge's width, so a long name ends before the count and does not
        // run under it.
        titleRect.setRight(rect.right() - badge->trailingInset);
    }
    // A result's folder path, or what a source's heading says of its folder.
    const QString detailText =
        detail ? detail->folderPath : index.data(SpaceOutlineModel::statusRole).toString();
    search_rows::paintTitleWithDetail(painter, titleRect, content->title, detailText, content->font,
                                      textColor, emphasized);
}

} // namespace quillmar
