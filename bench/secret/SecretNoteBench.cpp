// Opening a 20 MB secret note in the note pane until its text shows
// unlocked, through the pane's own path: the background load, the lock
// screen shown from the file's header, the password handed over, and the
// unlock, whose one read, decryption and preparation of the text run off the
// main thread. Next to it one read and one decode of the same file, which any
// open of it must do: the lock screen and the text's way into the editor
// should add little to that.

#include "SealedNoteFile.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "platform/core/UserDefaults.h"
#include "secret/SecretPasswordMemory.h"
#include "secret/views/SecretContentViewController.h"
#include "storage/FileModel.h"
#include "storage/SectionModel.h"
#include "support/BenchSummary.h"
#include "support/BenchTimer.h"

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

using namespace quillmar;

void waitFor(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

// The pane over the note's folder, on a machine without a fingerprint reader.
MainViewController::Environment paneEnvironment(const QString& folder) {
    auto section = std::make_shared<SectionModel>(QStringLiteral("notes"), QStringLiteral("Notes"),
                                                  folder, std::nullopt, true);
    MainViewController::Environment environment;
    environment.draftStore = DraftStore(QUrl::fromLocalFile(folder));
    environment.sections = [section] { return QList<std::shared_ptr<SectionModel>>{section}; };
    environment.note.secretService = SecretContentService(SecretPasswordMemory(
        std::make_shared<UserDefaults>(folder + QStringLiteral("/defaults.json")), nullptr));
    return environment;
}

// From the open to the unlocked text, with the password handed over as soon
// as the lock screen shows. The length of the text shown.
qsizetype openAndUnlock(MainViewController& pane, const QString& path) {
    pane.loadFile(FileModel::create(QUrl::fromLocalFile(path)), true);
    waitFor([&] {
        NoteViewController* note = pane.shownNote();
        return note && note->isLocked() && note->secretContentViewController()->view()->isVisible();
    });
    SecretContentViewController* lockScreen = pane.shownNote()->secretContentViewController();
    lockScreen->passwordField()->setText(bench::sealedNotePassword());
    lockScreen->submitPassword();
    waitFor([&] {
        NoteViewController* note = pane.shownNote();
        return note && !note->isUnlocking() && !note->isLocked();
    });
    return pane.shownNote()->textView()->string().size();
}

// Closes the note shown, and lets the pane drop it, before the next round is
// timed.
void closeNote(MainViewController& pane) {
    pane.closeCurrentFile(false, true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void compareSecretNoteOpenToUnlocked() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Secret.md"));
    const QString note = bench::noteOfBytes(20 * 1024 * 1024);
    if (!bench::writeSealedNote(path, note)) {
        return;
    }
    UserDefaults::setStandard(
        std::make_shared<UserDefaults>(folder.filePath(QStringLiteral("standard.json"))));
    MainViewController pane(paneEnvironment(folder.path()));
    QWidget window;
    window.resize(900, 700);
    auto* layout = new QGridLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pane.view(), 0, 0);
    window.show();
    if (openAndUnlock(pane, path) != note.size() || bench::openInOneDecode(path) != note.size()) {
        std::fprintf(stderr, "secret-note-open-to-unlocked: the two opens disagree\n");
        return;
    }
    // The two take turns and each keeps its quickest run, so that a busy
    // moment of the machine weighs on neither.
    double ours = std::numeric_limits<double>::infinity();
    double reference = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 7; ++round) {
        closeNote(pane);
        ours = std::min(ours, bench::bestMilliseconds(
                                  1, [&] { benchmark::DoNotOptimize(openAndUnlock(pane, path)); }));
        reference = std::min(reference, bench::bestMilliseconds(1, [&] {
                                 benchmark::DoNotOptimize(bench::openInOneDecode(path));
                             }));
    }
    bench::printCompareLine("secret-note-open-to-unlocked", ours, "one-decode", reference);
    UserDefaults::setStandard(nullptr);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    compareSecretNoteOpenToUnlocked();
    return 0;
}
