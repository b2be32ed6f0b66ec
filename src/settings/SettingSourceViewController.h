#pragma once

#include "settings/Preferenceable.h"
#include "settings/SettingsPageViewController.h"
#include "settings/SourceListEditor.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
#include <QLineEdit>
#include <QMenu>
class QPushButton;

namespace quillmar {

class EmojiChooser;
class SectionModel;
class SourceListWidget;

// Settings > Source: the sources in sidebar order, with adding, renaming,
// re-pointing, emoji icons, removing and reordering by drag and drop. The
// changes themselves are SourceListEditor's; this page shows them.
class SettingSourceViewController : public SettingsPageViewController, public Preferenceable {
    Q_OBJECT
public:
    using Section = std::shared_ptr<SectionModel>;
    // Asks for a folder starting at a path; none when cancelled.
    using FolderChooser = std::function<std::optional<QString>(const QString& start)>;
    using AlertPresenter = std::function<void(const QString& message, const QString& text)>;

    explicit SettingSourceViewController(QObject* parent = nullptr);
    ~SettingSourceViewController() override;

    QString pageTitle() const override;
    QIcon pageIcon() const override { return settingsPageIcon(tab()); }
    Preferencer::Tab tab() const override { return Preferencer::Tab::source; }
    void reloadPage() override {}

    // The folder dialog and the alert by default; tests put in their own.
    void setFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }
    void setAlertPresenter(AlertPresenter presenter) { alertPresenter_ = std::move(presenter); }

    void selectSource(qsizetype index);
    void addSource();
    // The target is the given source, else the shown one.
    void deleteSource(const Section& target = {});
    void renameSource();
    void chooseFolder();
    void beginEmojiInput(const Section& target = {});
    void clearEmoji(const Section& target = {});
    // As a drop of the source with that id at a position between rows.
    bool acceptDrop(const QString& id, int dropIndex);
    // The context menu of a row, whose commands act on that row's source.
    QMenu* contextMenuForRow(int row);

    const Section& shownSection() const { return section_; }
    SourceListWidget* sourceList() const { return vendorOutline_; }
    QLineEdit* nameField() const { return nameField_; }
    QPushButton* emojiButton() const { return emojiButton_; }
    QPushButton* resetEmojiButton() const { return resetEmojiButton_; }
    QPushButton* pathButton() const { return pathButton_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    QPushButton* addButton() const { return addButton_; }
    QLabel* pathLabel() const { return pathLabel_; }
    QLabel* detailHeading() const { return detailHeading_; }
    // The emoji chooser while emoji input runs; null otherwise.
    EmojiChooser* emojiChooser() const;
    int listHeight() const;

protected:
    void buildContent(QVBoxLayout* content) override;

private:
    void reloadList();
    void reloadRow(const Section& section);
    void updateListHeight();
    void showDetails(const Section& section);
    void setEmoji(const std::optional<QString>& text, const Section& section);
    void endEmojiInput();
    qsizetype rowOf(const Section& section) const;
    // The listed source with the id of section (a rename replaces the record),
    // or the shown source when none is given.
    Section listed(const Section& section) const;
    void commitNameEdit();

    SourceListEditor editor_;
    SourceListWidget* vendorOutline_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QPushButton* emojiButton_ = nullptr;
    QPushButton* pathButton_ = nullptr;
    QLabel* pathLabel_ = nullptr;
    QLabel* detailHeading_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* resetEmojiButton_ = nullptr;
    QPushButton* addButton_ = nullptr;
    Section section_;
    QPointer<EmojiChooser> emojiChooser_;
    Section emojiInputSection_;
    QPointer<QMenu> contextMenu_;
    FolderChooser folderChooser_;
    AlertPresenter alertPresenter_;
};

} // namespace quillmar
