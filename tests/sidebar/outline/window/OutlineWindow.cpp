// A source outline in a window of its own, driven from outside by a test
// through a real X server: it shows the one source at the folder given as its
// argument, opens the folder "Folder", then reports the screen position of
// every row ("row:<path>:<x>,<y>,<height>", at the row's left edge and top)
// and "ready". The outline's reports follow as they come ("select:<path>",
// "move:<from>><to>").

#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineDelegate.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/SectionModel.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <cstdio>

using namespace quillmar;

namespace {

// Flushing after each line matters because stdout is block-buffered when it is a pipe; without it
// the driving test could wait for a row or "ready" that is still sitting in this process.
void report(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString pathOf(const TreeItem& item) {
    // The generic lambda is instantiated for each alternative of the variant, so a new kind of
    // tree item compiles here as long as its model has url().
    return std::visit([](const auto& model) { return standardizedPath(model->url()); }, item);
}

// Selections and moves are the two outline events turned into output lines; the remaining
// overrides have empty bodies, so those events leave no trace in the output.
class PrintingDelegate : public SpaceOutlineDelegate {
public:
    void spaceOutlineDidSelectItem(SpaceOutline&, const TreeItem& item) override {
        report(QStringLiteral("select:") + pathOf(item));
    }
    void spaceOutlineDidSelectMatch(SpaceOutline&, const NoteSearchMatch&, const QUrl&) override {}
    void spaceOutlineDidTrashItem(SpaceOutline&, const QUrl&) override {}
    void spaceOutlineFocusItem(SpaceOutline&, const TreeItem&) override {}
    void spaceOutlineDidMoveItem(SpaceOutline&, const QUrl& from, const QUrl& to) override {
        report(QStringLiteral("move:%1>%2").arg(standardizedPath(from), standardizedPath(to)));
    }
    void spaceOutlineDidRemoveReference(SpaceOutline&, const QUrl&) override {}
    void spaceOutlineDidClearSelection(SpaceOutline&) override {}
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // QApplication has already removed the Qt options it recognizes from argv, so the folder is
    // the first argument left over.
    if (argc < 2) {
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    auto section = std::make_shared<SectionModel>(QStringLiteral("notes"), QStringLiteral("Notes"),
                                                  folder, std::nullopt, true);
    // Declared before the outline so that it is destroyed after it, and the pointer handed over
    // below stays valid for the outline's whole life.
    PrintingDelegate delegate;
    SpaceOutline outline(nullptr,
                         [section] { return QList<std::shared_ptr<SectionModel>>{section}; });
    outline.setWindowTitle(QStringLiteral("Quillmar outline window"));
    outline.setSpaceOutlineDelegate(&delegate);
    outline.setGeometry(50, 50, 320, 480);
    outline.show();
    outline.setUp();

    // Rows and window exposure arrive through the event loop, so readiness is polled every 50 ms
    // instead of being checked once after show().
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        SpaceOutlineModel* model = outline.outlineModel();
        const QModelIndex source = model->sectionIndex(QStringLiteral("notes"));
        // Positions are worth reporting once the section has rows and the native window is on
        // screen. windowHandle() is null until a native window exists, hence the test before
        // isExposed(); an early return leaves the timer running for another try.
        if (model->rowCount(source) == 0 || !outline.windowHandle() ||
            !outline.windowHandle()->isExposed()) {
            return;
        }
        // Stopping first makes the listing and "ready" come out a single time.
        poll.stop();
        for (const QModelIndex& row : model->allIndexes()) {
            if (model->folder(row) && model->folder(row)->url().fileName() == "Folder") {
                outline.expand(row);
            }
        }
        // The indexes are fetched afresh after expanding, so rows that appear under "Folder" are
        // included and the rectangles reflect the opened layout.
        for (const QModelIndex& row : model->allIndexes()) {
            const auto identifier = outline.selectionIdentifier(row);
            const QRect rect = outline.visualRect(row);
            // A row inside a collapsed parent has no valid rectangle, so it is skipped, as is a
            // row without an identifier.
            if (!identifier || !rect.isValid()) {
                continue;
            }
            // visualRect() is in viewport coordinates, so the mapping goes through the viewport;
            // mapping from the outline itself would ignore any offset between the two.
            const QPoint corner = outline.viewport()->mapToGlobal(rect.topLeft());
            report(QStringLiteral("row:%1:%2,%3,%4")
                       .arg(identifier->path)
                       .arg(corner.x())
                       .arg(corner.y())
                       .arg(rect.height()));
        }
        report(QStringLiteral("ready"));
    });
    poll.start(50);
    return QApplication::exec();
}
