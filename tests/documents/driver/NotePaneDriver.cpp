// Opens one note in the real note pane and types into it without end, one
// character every typingInterval, with a save delay shorter than that so that
// the note is written after almost every key: the program a kill test stops
// at random moments to check that the note on disk is always whole. Usage: note_pane_driver NOTE
// SAVE_DELAY_MS TEXT It prints "typing" once the note is shown and typing begins.

#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "storage/FileModel.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <cstdio>

using namespace quillmar;

namespace {
constexpr int typingInterval = 10;
} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: note_pane_driver NOTE SAVE_DELAY_MS TEXT\n");
        return 2;
    }
    const QString notePath = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    MainViewController::Environment environment;
    environment.note.saveDelay = std::chrono::milliseconds(std::atoi(argv[2]));
    environment.draftStore = DraftStore(std::nullopt);
    const QString text = QString::fromUtf8(argv[3]);

    MainViewController pane(std::move(environment));
    pane.view()->resize(600, 400);
    pane.view()->show();
    pane.open(TreeItem(FileModel::create(QUrl::fromLocalFile(notePath))));

    qsizetype typed = 0;
    QTimer typing;
    QObject::connect(&typing, &QTimer::timeout, [&] {
        NoteViewController* note = pane.shownNote();
        if (!note || note->isDraft() || !note->fileModel()) {
            return;
        }
        NoteTextView* view = note->textView();
        if (typed == 0) {
            view->setFocus();
            view->setSelectedRange(Range(view->string().size(), 0));
            std::printf("typing\n");
            std::fflush(stdout);
        }
        QTest::keyClicks(view, text.mid(typed % text.size(), 1));
        ++typed;
    });
    typing.start(typingInterval);
    return QApplication::exec();
}
