/*
 * Gives the outline tests a throwaway notes folder, one section over it and helpers that act on
 * the outline through its view. Program-wide settings move to a temporary file before the first
 * test, and shared state is reset before and after each one. A test writes its files, calls
 * start() to build the outline and wait for its rows, then clicks or opens menus and reads back
 * titles, selected paths or the delegate's recorded calls. Helpers that use the outline need
 * start() to have run.
 */
#include "OutlineFixture.h"

#include "platform/core/BackgroundFileWriter.h"
#include "platform/core/UserDefaults.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/ApplicationStateStore.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/SectionModel.h"
#include "storage/SectionSettingsStore.h"
#include "storage/Settings.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <future>

namespace quillmar::test {

namespace {

// Works for each kind of item since all offer url(). Standardizing gives the same spelling as
// sourcePath(), so tests can compare calls as plain strings.
QString pathOf(const TreeItem& item) {
    return std::visit([](const auto& model) { return standardizedPath(model->url()); }, item);
}

// One defaults file for the program; each test removes what it set.
class Environment : public testing::Environment {
public:
    void SetUp() override {
        // Fixes the colour scheme so that tests reading colours do not depend on the desktop's
        // setting.
        qputenv("QUILLMAR_COLOR_SCHEME", "light");
        UserDefaults::setStandard(
            std::make_shared<UserDefaults>(folder_.filePath(QStringLiteral("defaults.json"))));
    }

private:
    // GoogleTest keeps the environment until the program's tests are done, so the defaults file
    // outlives each test that uses it.
    TemporaryFolder folder_;
};

// Registration happens while statics are initialized, before main runs the tests. GoogleTest takes
// ownership of the object, so it must not be deleted here; the variable exists for that side
// effect alone.
[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new Environment);

// Clears what outlives an outline: stored defaults, the saved state file and copies held in
// memory. State that a test starts to change and that survives it belongs here too.
void resetState() {
    static_cast<void>(UserDefaults::standard()->removeObject(QString(Settings::Key::recentItem)));
    static_cast<void>(
        UserDefaults::standard()->removeObject(QString(Settings::Key::interfaceBaseFontSize)));
    if (const auto cache = ApplicationStateStore::cacheDirectoryPath()) {
        // No write asked for before brings the file back.
        BackgroundFileWriter::shared().flush();
        QFile::remove(QDir(*cache).filePath(QStringLiteral("source_states.json")));
    }
    // Deleting the file is not enough, because a state already loaded would still be served from
    // memory.
    ApplicationStateStore::discardCachedState();
    FolderModel::forgetFolderExpansion();
}

} // namespace

void RecordingOutlineDelegate::spaceOutlineDidSelectItem(SpaceOutline&, const TreeItem& item) {
    calls.append(QStringLiteral("select:") + pathOf(item));
}

// Records just the file, so a test that cares which match was chosen cannot tell it from this
// list.
void RecordingOutlineDelegate::spaceOutlineDidSelectMatch(SpaceOutline&, const NoteSearchMatch&,
                                                          const QUrl& file) {
    calls.append(QStringLiteral("match:") + standardizedPath(file));
}

void RecordingOutlineDelegate::spaceOutlineDidTrashItem(SpaceOutline&, const QUrl& url) {
    calls.append(QStringLiteral("trash:") + standardizedPath(url));
}

void RecordingOutlineDelegate::spaceOutlineFocusItem(SpaceOutline&, const TreeItem& item) {
    calls.append(QStringLiteral("focus:") + pathOf(item));
}

void RecordingOutlineDelegate::spaceOutlineDidMoveItem(SpaceOutline&, const QUrl& from,
                                                       const QUrl& to) {
    // Both paths go in through one arg() call, so a "%1" or "%2" inside the first path is not
    // replaced by the second.
    calls.append(QStringLiteral("move:%1>%2").arg(standardizedPath(from), standardizedPath(to)));
}

void RecordingOutlineDelegate::spaceOutlineDidRemoveReference(SpaceOutline&, const QUrl& url) {
    calls.append(QStringLiteral("remove:") + standardizedPath(url));
}

void RecordingOutlineDelegate::spaceOutlineDidClearSelection(SpaceOutline&) {
    calls.append(QStringLiteral("clear"));
}

// Resets first, so the section and any outline start without leftovers from an earlier test. The
// ID "notes" is what sourceRow() and the sidebar tests look up and must stay the same in all of
// them.
OutlineTest::OutlineTest() {
    resetState();
    QDir(folder_.path()).mkdir(QStringLiteral("Notes"));
    section_ = std::make_shared<SectionModel>(QStringLiteral("notes"), QStringLiteral("Notes"),
                                              sourcePath(), std::nullopt, true);
}

OutlineTest::~OutlineTest() {
    // The outline goes before the reset, so nothing it does while closing can bring back state
    // that was just cleared.
    outline_.reset();
    resetState();
}

// Only the root is standardized; the relative part is appended as given, so it should be written
// without "." or ".." to equal the paths the outline reports.
QString OutlineTest::sourcePath(const QString& relativePath) const {
    const QString root =
        standardizedPath(QUrl::fromLocalFile(folder_.filePath(QStringLiteral("Notes"))));
    return relativePath.isEmpty() ? root : root + QLatin1Char('/') + relativePath;
}

// Turns the callback into a plain return value by blocking on a promise. The callback has to run
// at once or on another thread, because this thread handles no events while it waits.
QStringList OutlineTest::pinPathsOnDisk() const {
    std::promise<QList<SectionSettingsStore::PinnedItem>> read;
    SectionSettingsStore::pinnedItems(
        QUrl::fromLocalFile(sourcePath()),
        [&](const QList<SectionSettingsStore::PinnedItem>& items) { read.set_value(items); });
    QStringList paths;
    for (const auto& pin : read.get_future().get()) {
        paths.append(standardizedPath(pin.url));
    }
    return paths;
}

QString OutlineTest::write(const QString& relativePath, const QByteArray& bytes) {
    return folder_.write(QStringLiteral("Notes/") + relativePath, bytes);
}

QString OutlineTest::makeFolder(const QString& relativePath) {
    // Creates parent folders as needed, so "a/b" works without making "a" first.
    QDir().mkpath(sourcePath(relativePath));
    return sourcePath(relativePath);
}

// The source needs at least one file or folder beforehand, since the wait ends when its first row
// appears and otherwise fails the expectation. The delegate is set before setUp() so that calls
// made during setup are recorded too.
SpaceOutline& OutlineTest::start() {
    outline_ = std::make_unique<SpaceOutline>(
        nullptr, [this] { return QList<std::shared_ptr<SectionModel>>{section_}; });
    outline_->resize(300, 600);
    outline_->setSpaceOutlineDelegate(&delegate_);
    outline_->setUp();
    EXPECT_TRUE(waitForSourceRows());
    return *outline_;
}

bool OutlineTest::waitForSourceRows() {
    return waitUntil([this] { return outline_->outlineModel()->rowCount(sourceRow()) > 0; });
}

// Lists direct children in model order without descending; an invalid parent gives the top-level
// rows.
QStringList OutlineTest::titles(const QModelIndex& parent) const {
    QStringList result;
    const auto* model = outline_->outlineModel();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        result.append(model->index(row, 0, parent).data().toString());
    }
    return result;
}

QModelIndex OutlineTest::sourceRow() const {
    return outline_->outlineModel()->sectionIndex(QStringLiteral("notes"));
}

// Path and section must both agree. The first such row is returned, or an invalid index when there
// is none, which callers can test with isValid().
QModelIndex OutlineTest::rowAt(const QString& path, const QString& sectionID) const {
    for (const QModelIndex& index : outline_->outlineModel()->allIndexes()) {
        const auto identifier = outline_->selectionIdentifier(index);
        if (identifier && identifier->path == path && identifier->sectionID == sectionID) {
            return index;
        }
    }
    return {};
}

QStringList OutlineTest::openContextMenuFromKeyboard() {
    // The reason is Keyboard, so no mouse press or release is sent around the menu event.
    return showContextMenu(QContextMenuEvent::Keyboard, QPoint(0, 0), {});
}

QStringList OutlineTest::openContextMenu(const QModelIndex& row, const QString& choose) {
    // An invalid index means a click beside the rows: 5 units in from the left and bottom edges,
    // which is empty space as long as the rows do not reach that far.
    const QPoint point = row.isValid() ? outline_->visualRect(row).center()
                                       : QPoint(5, outline_->viewport()->height() - 5);
    return showContextMenu(QContextMenuEvent::Mouse, point, choose);
}

QStringList OutlineTest::showContextMenu(QContextMenuEvent::Reason reason, QPoint point,
                                         const QString& choose) {
    QWidget* viewport = outline_->viewport();
    const bool byMouse = reason == QContextMenuEvent::Mouse;
    QStringList shown;
    QMenu* menu = outline_->contextMenu();
    bool menuTookRelease = false;
    // Runs inside the open menu; a timer of this call only, so that it never
    // fires later when no menu opened.
    QTimer inMenu;
    inMenu.setSingleShot(true);
    // The captures refer to locals of this call. That is sound because the timer is a local too,
    // and its connection ends with it on return.
    QObject::connect(&inMenu, &QTimer::timeout, menu, [&] {
        if (!menu->isVisible()) {
            return;
        }
        if (byMouse) {
            // The release of the opening click lands in the menu's corner, at (1, 1), and is noted
            // so that it is not sent a second time below.
            QTest::mouseRelease(menu, Qt::RightButton, {}, QPoint(1, 1));
            menuTookRelease = true;
        }
        for (QAction* action : menu->actions()) {
            if (action->isVisible() && !action->isSeparator()) {
                shown.append(action->text());
            }
        }
        QAction* chosen = nullptr;
        // Goes by the visible title, and with equal titles the last one is taken. An empty or
        // unknown title chooses nothing, so the menu is just read and closed.
        for (QAction* action : menu->actions()) {
            if (!choose.isEmpty() && action->isVisible() && action->text() == choose) {
                chosen = action;
            }
        }
        // As a click does: the menu closes, then the item runs.
        menu->close();
        if (chosen) {
            chosen->trigger();
        }
    });
    // Zero delay means the timer fires as soon as an event loop runs, which is the menu's own
    // loop, and so it must be started before the event that opens the menu.
    inMenu.start(0);
    // A right click delivers its press first, then the menu event; an open
    // menu takes the release, else the outline does.
    if (byMouse) {
        QTest::mousePress(viewport, Qt::RightButton, {}, point);
    }
    QContextMenuEvent event(reason, point, viewport->mapToGlobal(point));
    // Delivered directly, so this call returns after the menu has been read and closed, and the
    // list is complete by then.
    QApplication::sendEvent(viewport, &event);
    if (byMouse && !menuTookRelease) {
        QTest::mouseRelease(viewport, Qt::RightButton, {}, point);
    }
    return shown;
}

// Clicks the centre of the row's rectangle, so the row has to be laid out and within the viewport.
void OutlineTest::clickRow(const QModelIndex& row, Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(outline_->viewport(), Qt::LeftButton, modifiers,
                      outline_->visualRect(row).center());
}

QStringList OutlineTest::selectedPaths() const {
    QStringList paths;
    for (const auto& identifier : outline_->selectionSnapshot()) {
        paths.append(identifier.path);
    }
    // Sorted, so tests can compare the selection without depending on the order in which rows were
    // selected.
    paths.sort();
    return paths;
}

} // namespace quillmar::test
