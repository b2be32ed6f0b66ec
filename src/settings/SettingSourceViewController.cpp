/*
 * Lists the note sources and edits the selected one: its name, folder and icon, and its place in
 * the list. The list rows follow editor_.orderedSections() by position, and section_ holds the
 * source whose details are shown. Changes go through editor_, after which the row or the whole
 * list is drawn anew and the details follow. A Section can be replaced by an edit, so requests
 * that carry one look it up again by id. A name still being typed is committed before another
 * source is shown or one is deleted.
 */
#include "settings/SettingSourceViewController.h"

#include "settings/SettingsBuilders.h"
#include "settings/SettingsCardView.h"
#include "settings/SettingsListCellView.h"
#include "settings/SourceListWidget.h"
#include "storage/DirectoryListing.h"
#include "storage/NormalizedEmoji.h"
#include "storage/SectionModel.h"
#include "storage/SourceService.h"
#include "theme/Alert.h"
#include "theme/EmojiChooser.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar {

// The folder dialog and the alert are held as callables, so the methods below depend only on what
// they return or receive.
SettingSourceViewController::SettingSourceViewController(QObject* parent)
    : SettingsPageViewController(parent)
    , editor_(SourceService::shared())
    , folderChooser_([this](const QString& start) -> std::optional<QString> {
        // The dialog belongs to the settings window, which stays above the
        // other windows: only so does it show in front of it.
        const QString chosen = QFileDialog::getExistingDirectory(
            view()->window(),
            //: Settings > Source
            QCoreApplication::translate("SettingSourceViewController", "Choose folder..."), start,
            QFileDialog::ShowDirsOnly);
        // The dialog returns an empty string when it is cancelled, which becomes nullopt.
        return chosen.isEmpty() ? std::nullopt : std::optional(chosen);
    })
    , alertPresenter_(showAlert) {}

SettingSourceViewController::~SettingSourceViewController() = default;

QString SettingSourceViewController::pageTitle() const {
    //: Settings window sidebar
    return tr("Source");
}

void SettingSourceViewController::buildContent(QVBoxLayout* content) {
    //: Settings > Source
    addButton_ = makeFormButton(tr("Add Source"));
    connect(addButton_, &QPushButton::clicked, this, [this] { addSource(); });
    content->addWidget(makeSettingsRow(
        //: Settings > Source
        tr("Note Sources"),
        //: Settings > Source
        tr("Manage the folders where your notes are stored. Drag sources to reorder them."),
        addButton_));

    vendorOutline_ = new SourceListWidget;
    //: Settings > Source
    configureSettingsList(vendorOutline_, tr("Note sources"));
    // Turns a row into the id of its source, with an empty string for a row outside the list. This
    // relies on the rows having the same order as orderedSections().
    vendorOutline_->idAtRow = [this](int row) {
        const auto sections = editor_.orderedSections();
        return row >= 0 && row < sections.size() ? sections[row]->id() : QString();
    };
    vendorOutline_->onDrop = [this](const QString& id, int index) { return acceptDrop(id, index); };
    vendorOutline_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vendorOutline_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A point below the last row gives -1, for which contextMenuForRow returns null and no
        // menu opens.
        const int row = vendorOutline_->indexAt(at).row();
        if (QMenu* menu = contextMenuForRow(row)) {
            // popup returns at once, so the menu must live on after this handler; contextMenu_
            // keeps track of it.
            menu->popup(vendorOutline_->viewport()->mapToGlobal(at));
        }
    });
    // Serves changes of row made by the user. The methods that change the row from code block this
    // signal and call showDetails themselves.
    connect(vendorOutline_, &QListWidget::currentRowChanged, this, [this](int row) {
        const auto sections = editor_.orderedSections();
        if (row >= 0 && row < sections.size()) {
            showDetails(sections[row]);
        }
    });
    content->addWidget(makeSettingsCard({vendorOutline_}));

    //: Settings > Source
    detailHeading_ = makeSettingsHeading(tr("Source Settings"));
    content->addWidget(detailHeading_);

    //: Settings > Source
    nameField_ = makeFormTextField(tr("Source name"), false);
    //: Settings > Source
    nameField_->setAccessibleName(tr("Source name"));
    nameField_->setFixedWidth(240);
    connect(nameField_, &QLineEdit::editingFinished, this, [this] { renameSource(); });

    //: Settings > Source
    emojiButton_ = makeFormButton(tr("Choose Emoji…"));
    connect(emojiButton_, &QPushButton::clicked, this, [this] { beginEmojiInput(); });
    //: Settings > Source
    pathButton_ = makeFormButton(tr("Choose…"));
    connect(pathButton_, &QPushButton::clicked, this, [this] { chooseFolder(); });
    //: Settings > Source
    deleteButton_ = makeFormButton(tr("Delete Source"));
    connect(deleteButton_, &QPushButton::clicked, this, [this] { deleteSource(); });
    //: Settings > Source
    resetEmojiButton_ = makeFormButton(tr("Use Default Icon"));
    connect(resetEmojiButton_, &QPushButton::clicked, this, [this] { clearEmoji(); });

    auto* iconControl = new QWidget;
    auto* iconLayout = new QHBoxLayout(iconControl);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->setSpacing(8);
    iconLayout->addWidget(resetEmojiButton_);
    iconLayout->addWidget(emojiButton_);

    pathLabel_ = makeSettingsCaption({});
    pathLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* folderRow = new QWidget;
    auto* folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(20);
    auto* folderColumn = new QVBoxLayout;
    folderColumn->setSpacing(5);
    //: Settings > Source
    folderColumn->addWidget(makeSettingsHeading(tr("Folder")));
    folderColumn->addWidget(pathLabel_);
    folderLayout->addLayout(folderColumn, 1);
    folderLayout->addWidget(pathButton_, 0, Qt::AlignVCenter);

    content->addWidget(makeSettingsCard(
        {//: Settings > Source
         makeSettingsRow(tr("Name"), {}, nameField_), folderRow,
         //: Settings > Source
         makeSettingsRow(tr("Icon"), {}, iconControl),
         //: Settings > Source
         makeSettingsRow(tr("Remove source"),
                         //: Settings > Source
                         tr("The files in this folder will remain on your computer."),
                         deleteButton_)}));

    // Has to come last, because selecting a source writes to the detail controls created above.
    reloadList();
    selectSource(0);
}

int SettingSourceViewController::listHeight() const {
    return vendorOutline_->height();
}

// Gives -1 when the source is not in the list. This compares the sections themselves, whereas
// listed() compares ids.
qsizetype SettingSourceViewController::rowOf(const Section& section) const {
    return editor_.orderedSections().indexOf(section);
}

void SettingSourceViewController::reloadList() {
    // Clearing the list would otherwise report a changed row while it is only half filled.
    // Afterwards no row is current, so callers that need one follow with selectSource.
    const QSignalBlocker blocker(vendorOutline_);
    vendorOutline_->clear();
    for (const auto& section : editor_.orderedSections()) {
        auto* item = new QListWidgetItem(vendorOutline_);
        item->setSizeHint(QSize(0, settingsListRowHeight));
        auto* cell = new SourceCellView;
        cell->configure(section);
        // The list takes ownership of the cell, so clear() above also disposes of the old cells.
        vendorOutline_->setItemWidget(item, cell);
    }
    updateListHeight();
}

// Redraws one row in place, which keeps the selection and the scroll position. If the source is no
// longer found, the rows are out of date and the whole list is rebuilt.
void SettingSourceViewController::reloadRow(const Section& section) {
    const qsizetype row = rowOf(section);
    if (row < 0) {
        reloadList();
        return;
    }
    if (auto* cell = qobject_cast<SourceCellView*>(
            vendorOutline_->itemWidget(vendorOutline_->item(static_cast<int>(row))))) {
        cell->configure(section);
    }
}

void SettingSourceViewController::updateListHeight() {
    fitSettingsListHeight(vendorOutline_);
}

void SettingSourceViewController::selectSource(qsizetype index) {
    const auto sections = editor_.orderedSections();
    // Also protects the clamp below, whose upper bound would be -1 for an empty list.
    if (sections.isEmpty()) {
        return;
    }
    // An index past the end selects the last source: with two left, 2 becomes 1. The -1 from rowOf
    // becomes 0.
    const int row = static_cast<int>(std::clamp<qsizetype>(index, 0, sections.size() - 1));
    {
        // With the signal blocked, showDetails runs once, below. It also runs when the row number
        // stays the same but another source now sits there.
        const QSignalBlocker blocker(vendorOutline_);
        vendorOutline_->setCurrentRow(row);
    }
    vendorOutline_->scrollToItem(vendorOutline_->item(row));
    showDetails(sections[row]);
}

void SettingSourceViewController::showDetails(const Section& section) {
    // Must happen before section_ changes, because renameSource applies the text to section_.
    // Showing the same source again commits nothing.
    if (section_ != section) {
        // A pending name edit belongs to the source shown so far.
        commitNameEdit();
    }
    section_ = section;
    detailHeading_->setText(section->name());
    nameField_->setText(section->name());
    // A source that is not editable keeps its name, its folder and its place in the list of
    // sources, but its icon can still be changed.
    nameField_->setEnabled(section->editable());
    // Without a usable emoji the button shows its prompt, and there is nothing to reset.
    const auto emoji = normalizedEmoji(section->emoji());
    //: Settings > Source
    emojiButton_->setText(emoji.value_or(tr("Choose Emoji…")));
    resetEmojiButton_->setEnabled(emoji.has_value());
    pathLabel_->setText(section->path());
    pathLabel_->setToolTip(section->path());
    pathButton_->setEnabled(section->editable());
    deleteButton_->setEnabled(section->editable());
}

void SettingSourceViewController::addSource() {
    const Section added = editor_.addSource();
    reloadList();
    // The new source's row comes from the editor's order, so it need not be the last one.
    selectSource(rowOf(added));
}

SettingSourceViewController::Section
SettingSourceViewController::listed(const Section& section) const {
    // An empty section stands for the source now shown, which is how the buttons of the detail
    // card call in. Otherwise the id finds the current object, even if the caller's copy dates
    // from before an edit; null means the source has gone.
    if (!section) {
        return section_;
    }
    const auto sections = editor_.orderedSections();
    const auto found = std::ranges::find_if(
        sections, [&](const Section& candidate) { return candidate->id() == section->id(); });
    return found != sections.end() ? *found : nullptr;
}

void SettingSourceViewController::commitNameEdit() {
    // Without the focus there is no edit under way, as losing it has already sent editingFinished.
    if (nameField_->hasFocus()) {
        renameSource();
    }
}

void SettingSourceViewController::deleteSource(const Section& given) {
    // Goes first because a rename can replace section_, and the target is looked up only after
    // that.
    commitNameEdit();
    const Section target = listed(given);
    if (!target) {
        return;
    }
    if (!target->editable()) {
        //: Alert title
        alertPresenter_(tr("Error"),
                        SourceEditError{SourceEditError::Kind::cannotDeleteDefault}.description());
        return;
    }
    // Row and shown id are both noted before the removal, as neither can be worked out afterwards.
    const qsizetype row = rowOf(target);
    const QString shownID = section_ ? section_->id() : QString();
    // Closes a chooser that is still open for this source, so that no emoji is set on it later.
    if (emojiInputSection_ == target) {
        endEmojiInput();
    }
    // With section_ empty, the commit inside showDetails has nothing to rename and cannot touch
    // the removed source.
    if (section_ == target) {
        section_.reset();
    }
    static_cast<void>(editor_.removeSource(target));
    reloadList();
    const auto sections = editor_.orderedSections();
    const auto shown = std::ranges::find_if(
        sections, [&](const Section& section) { return section->id() == shownID; });
    // If another source was shown, it stays selected at its new row: with A, B, C and C shown,
    // deleting A selects row 1. If the shown source B was deleted, its old row 1 now holds C. If
    // the removal failed, the source is still found by its id.
    selectSource(shown != sections.end() ? std::distance(sections.begin(), shown) : row);
}

void SettingSourceViewController::renameSource() {
    // The field reports the end of editing even when nothing was changed, so an equal name ends
    // here.
    if (!section_ || nameField_->text() == section_->name()) {
        return;
    }
    const auto renamed = editor_.renameSource(section_, nameField_->text());
    if (!renamed) {
        //: Alert title
        alertPresenter_(tr("Error"), renamed.error().description());
        // A refused name is replaced by the one still in force.
        nameField_->setText(section_->name());
        return;
    }
    // The editor hands back the section to use from now on; the row and heading below are drawn
    // from it.
    section_ = *renamed;
    reloadRow(section_);
    detailHeading_->setText(section_->name());
}

void SettingSourceViewController::chooseFolder() {
    if (!section_) {
        return;
    }
    if (!section_->editable()) {
        //: Alert title
        alertPresenter_(tr("Error"),
                        SourceEditError{SourceEditError::Kind::cannotChangeDefault}.description());
        return;
    }
    const auto chosen = folderChooser_(section_->path());
    // A cancelled dialog, or a path that is not a directory, changes nothing.
    if (!chosen || !isDirectory(QUrl::fromLocalFile(*chosen))) {
        return;
    }
    if (const auto changed = editor_.setPath(section_, *chosen)) {
        // As with a rename, the returned section replaces the old one before the row and the path
        // are redrawn.
        section_ = *changed;
        reloadRow(section_);
        pathLabel_->setText(section_->path());
        pathLabel_->setToolTip(section_->path());
    }
}

EmojiChooser* SettingSourceViewController::emojiChooser() const {
    return emojiChooser_;
}

void SettingSourceViewController::beginEmojiInput(const Section& given) {
    const Section target = listed(given);
    if (!target) {
        return;
    }
    const qsizetype row = rowOf(target);
    if (row >= 0) {
        selectSource(row);
    }
    // Closes an earlier chooser before the members are set for the new one, since it empties both
    // of them.
    endEmojiInput();
    // The chooser opens under the source's row; the chosen emoji becomes
    // its icon.
    auto* chooser = new EmojiChooser(vendorOutline_->viewport());
    const QRect rowRect =
        row >= 0 ? vendorOutline_->visualItemRect(vendorOutline_->item(static_cast<int>(row)))
                 : QRect();
    emojiChooser_ = chooser;
    emojiInputSection_ = target;
    connect(chooser, &EmojiChooser::emojiChosen, this, [this](const QString& emoji) {
        if (emojiInputSection_) {
            setEmoji(emoji, emojiInputSection_);
        }
    });
    // A chooser closed with or without a choice ends the input.
    connect(chooser, &QObject::destroyed, this, [this] { emojiInputSection_.reset(); });
    chooser->popUp(rowRect);
}

void SettingSourceViewController::endEmojiInput() {
    if (emojiChooser_) {
        // Comes before close(), so that the end of the old chooser cannot clear the section that
        // beginEmojiInput stores for the next one.
        emojiChooser_->disconnect(this);
        emojiChooser_->close();
    }
    emojiChooser_.clear();
    emojiInputSection_.reset();
}

void SettingSourceViewController::clearEmoji(const Section& given) {
    const Section target = listed(given);
    if (target) {
        // nullopt takes the emoji away, which brings back the default icon.
        setEmoji(std::nullopt, target);
    }
}

void SettingSourceViewController::setEmoji(const std::optional<QString>& text,
                                           const Section& section) {
    editor_.setEmoji(section, text);
    // The change may concern a source other than the one shown, for instance from the context
    // menu; the details are then left alone and only the row is redrawn.
    if (section == section_) {
        showDetails(section);
    }
    reloadRow(section);
}

bool SettingSourceViewController::acceptDrop(const QString& id, int dropIndex) {
    // Returns the row where the source ended up, or nothing when the move was not made. The list
    // is then left as it was and the drop is reported as refused.
    const auto moved = editor_.moveSource(id, dropIndex);
    if (!moved) {
        return false;
    }
    reloadList();
    selectSource(*moved);
    return true;
}

QMenu* SettingSourceViewController::contextMenuForRow(int row) {
    const auto sections = editor_.orderedSections();
    if (row < 0 || row >= sections.size()) {
        return nullptr;
    }
    // The actions below keep their own copy of the section, and the methods they call look it up
    // by id, as the list may have changed by the time one is chosen.
    const Section target = sections[row];
    // The previous menu is deleted only when the next one is asked for, so it outlives the action
    // chosen from it. Deleting a null pointer on the first call does nothing.
    delete contextMenu_.data();
    contextMenu_ = new QMenu(vendorOutline_);
    //: Settings > Source context menu
    contextMenu_->addAction(tr("Emoji Icon"), this, [this, target] { beginEmojiInput(target); });
    //: Settings > Source context menu
    contextMenu_->addAction(tr("Use Default Icon"), this, [this, target] { clearEmoji(target); });
    contextMenu_->addSeparator();
    //: Settings > Source context menu
    contextMenu_->addAction(tr("Delete"), this, [this, target] { deleteSource(target); });
    return contextMenu_;
}

} // namespace quillmar
