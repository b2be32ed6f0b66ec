#pragma once

#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "platform/core/UserDefaults.h"
#include "secret/SecretPasswordMemory.h"
#include "storage/FileModel.h"
#include "storage/SectionModel.h"
#include "support/TestSupport.h"
#include "support/UnpluggableDrive.h"

#include <QApplication>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace quillmar::test {

// Counts the files renamed into a folder under one name: every atomic save of
// a note ends with such a rename.
class FileWriteCounter {
public:
    FileWriteCounter(const QString& folder, const QString& name);
    ~FileWriteCounter();
    FileWriteCounter(const FileWriteCounter&) = delete;
    FileWriteCounter& operator=(const FileWriteCounter&) = delete;

    // The writes seen so far.
    int count();

private:
    int descriptor_ = -1;
    QString name_;
    int count_ = 0;
};

// The centre pane over one source folder, with short delays, a draft folder of
// its own and dialogs that record what they show and answer as told.
class NotePaneFixture : public testing::Test {
protected:
    static constexpr std::chrono::milliseconds saveDelay{150};

    void SetUp() override;
    void TearDown() override;

    // Opens the file at the path relative to the source and waits until a
    // child shows it or the load failed.
    void openFile(const QString& relativePath);
    std::shared_ptr<FileModel> fileModel(const QString& relativePath) const;
    QString sourcePath(const QString& relativePath = {}) const;

    NoteViewController* note() const { return pane->shownNote(); }
    NoteTextView* textView() const { return note()->textView(); }
    // Types into the shown note's text view, which has the focus.
    void type(const QString& text);
    // Turns secret content on for the shown note, answering the set-up with
    // setupAnswers, and waits until its file is sealed.
    void enableSecretContent();
    // Waits until the file holds exactly these bytes and the shown note has
    // no save pending: what the save wrote is taken in.
    bool waitForFile(const QString& relativePath, const QByteArray& bytes) const;
    // Mounts a drive at the folder "Stick" of the source folder and makes it
    // the only source; its skipReason() says why where it cannot be mounted.
    std::unique_ptr<UnpluggableDrive>
    mountSourceDrive(UnpluggableDrive::Kind kind = UnpluggableDrive::Kind::ownFileSystem);
    // What the pane's notice says; empty when none shows.
    QString noticeText() const;
    // The sealed copies "<name> (unsaved ...).md" of the unsaved text of the
    // note called name, in the "Local" source folder.
    static QStringList unsavedCopies(const QString& name);

    MainViewController::Environment environment();

    TemporaryFolder source;
    TemporaryFolder support;
    std::shared_ptr<SectionModel> section;
    QStringList alerts;
    QStringList secretAlerts;
    QList<NoteDialogs::SecretPasswords> setupAnswers;
    bool turnOffAnswer = true;
    // The assistant's unlock prompt takes these in turn (none cancels); it
    // cancels once they are used up.
    QList<std::optional<QString>> assistantPasswordAnswers;
    std::unique_ptr<MainViewController> pane;
    std::unique_ptr<QWidget> window;
};

} // namespace quillmar::test
