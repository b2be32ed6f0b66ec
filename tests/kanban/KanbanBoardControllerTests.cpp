#include "KanbanControllerTestSupport.h"
#include "kanban/KanbanCardDragPayload.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UnprivilegedFileAccess.h"
#include "storage/FileModel.h"
#include "storage/ItemNames.h"
#include "storage/Notifications.h"
#include "support/LimitedFileSystem.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <fcntl.h>
#include <sys/stat.h>

namespace quillmar {
namespace {

using test::describe;
using test::readJson;
using json = nlohmann::json;
using State = KanbanBoardController::DisplayState;

// The text form of the freshly opened fixture: one line per column with its identifier and name,
// then each card as identifier, text and colour, where "-" means no value. Tests compare against
// it to show that nothing changed, and one case appends a new column's line to it.
const std::string plainBoard = "TODO 'Papaya column': t1 'Mango card text' systemGreen, t2 'Kiwi "
                               "card text' -\n"
                               "DONE 'Quince column': d1 'Lychee card text' -\n";

// The card carries no colour, so saving it over t1 also clears that card's systemGreen. This is
// why boards expected after such an edit show "-" behind t1.
KanbanCardModel card(const QString& id, const QString& body) {
    return {id, body, std::nullopt};
}

class KanbanBoardControllerTest : public test::KanbanControllerTest {
protected:
    // Tests that run a table of cases call openFixture() again for each case, so an edit made by
    // one case cannot leak into the next.
    void SetUp() override { openFixture(QStringLiteral("plain.kanban")); }

    // The payload names its source board by the package's standardized path. The controller acts
    // on a drag only when that path is its own, so a test that wants a foreign card has to build
    // its payload by hand.
    KanbanCardDragPayload drag(const QString& containerID, const QString& cardID) const {
        return {standardizedPath(package_), containerID, cardID, 80.0, std::nullopt, std::nullopt};
    }
    // The new column or card an edit made: the identifier not in before.
    static QString added(const QStringList& before, const QStringList& after) {
        // Returns the first newcomer, or a null string when there is none, as after a rename or a
        // deletion.
        for (const QString& id : after) {
            if (!before.contains(id)) {
                return id;
            }
        }
        return {};
    }
    QStringList columnIDs() const {
        QStringList ids;
        for (const KanbanContainerModel& column : controller_->board().containers) {
            ids.append(column.id);
        }
        return ids;
    }
    // The column is a position on the board, not an identifier, and it isn't range-checked: a
    // caller that may have deleted a column must check the count first.
    QStringList cardIDs(qsizetype column) const {
        QStringList ids;
        for (const KanbanCardModel& each : controller_->board().containers[column].cards) {
            ids.append(each.id);
        }
        return ids;
    }
};

TEST_F(KanbanBoardControllerTest, OpensThePackageAndWatchesEachOfItsPaths) {
    EXPECT_EQ(board(), plainBoard);
    EXPECT_EQ(controller_->displayState(), State::loaded);
    EXPECT_TRUE(controller_->showsAddColumnItem());
    EXPECT_EQ(view_.columnReloads, 1);
    EXPECT_FALSE(view_.overlayText);
    EXPECT_FALSE(view_.lockScreen.isLocked);
    EXPECT_EQ(view_.lockScreen.contentURL, urlIn(package_, "main.json"));
    // Opening only reads. It must also record the state it read, or the controller would take the
    // files it has just loaded for an outside change.
    EXPECT_TRUE(writes_->take().isEmpty());
    EXPECT_FALSE(controller_->packageChangedOnDisk());

    // These are suffixes to the package path, and the empty one stands for the package folder
    // itself. A file nested deeper than the cards, extra/notes.json, is watched as well.
    QStringList expected;
    for (const char* item :
         {"", "/main.json", "/boards", "/boards/TODO", "/boards/DONE", "/boards/TODO/main.json",
          "/boards/TODO/t1.json", "/boards/TODO/t2.json", "/boards/DONE/main.json",
          "/boards/DONE/d1.json", "/boards/DONE/extra/notes.json"}) {
        expected.append(package_.toLocalFile() + item);
    }
    QStringList watched = watching_->watched;
    // The order of watching doesn't matter, so both lists are sorted. Comparing them whole still
    // catches a missing, surplus or repeated path.
    watched.sort();
    expected.sort();
    EXPECT_EQ(watched, expected);
}

// The debounce of outside changes and of card saves, on the test's clock.
// Each step happens at its time (ms); the checks look at the board and at
// the writes made since the previous check.
TEST_F(KanbanBoardControllerTest, ReloadAndSaveDelaysFollowTheLastEvent) {
    struct Step {
        // Counted from the start of the case, not from the previous step.
        int at;
        std::function<void()> action;
        // Checked after the action: the board's first card text and the
        // writes since the last check.
        std::optional<QString> firstCard;
        QStringList writes;
    };
    struct TimingCase {
        const char* name;
        std::vector<Step> steps;
    };
    // The text goes into the JSON unescaped, so it must hold no quotes or backslashes. Emptying
    // the write record afterwards keeps the test's own write out of the lists that the steps
    // check.
    const auto outside = [this](const char* text) {
        return [this, text] {
            writeOutside("boards/TODO/t1.json", QByteArray(R"({"body": ")") + text + R"("})");
            writes_->take();
        };
    };
    // An edit shows on the board at once, while its file waits for the save delay. Hence the first
    // card's text changes in the same step and the list of writes stays empty.
    const auto type = [this](const char* text) {
        return [this, text] { controller_->updateCard(card("t1", text), "TODO"); };
    };
    const auto nothing = [] {};
    // The name of a conflict copy holds the time it was made, which differs on each run. Replacing
    // it with a fixed word lets the expected names be written out.
    static const QRegularExpression conflictTime(R"(\(conflict \d{4}-\d\d-\d\d \d{6}\))");
    // An outside event is looked at 400 ms later and an edit is saved 800 ms later, and a newer
    // event restarts the wait. So an event at 300 loads at 700, and a last key at 600 is written
    // at 1400. Steps one millisecond apart, such as 699 and 700, pin down the exact moment. In the
    // fourth case the look due at 500 is put off until the save at 800.
    const std::vector<TimingCase> cases = {
        {"an outside edit reloads 0.4 s after its event",
         {{0, outside("Outside edit"), "Mango card text", {}},
          {399, nothing, "Mango card text", {}},
          {400, nothing, "Outside edit", {}}}},
        {"a burst of events gives one look after the last",
         {{0, outside("First"), "Mango card text", {}},
          {300, outside("Second edit"), "Mango card text", {}},
          {699, nothing, "Mango card text", {}},
          {700, nothing, "Second edit", {}}}},
        {"a typing burst writes once 0.8 s after the last key",
         {{0, type("M"), "M", {}},
          {300, type("Ma"), "Ma", {}},
          {600, type("Mar"), "Mar", {}},
          {1399, nothing, "Mar", {}},
          {1400, nothing, "Mar", {"write boards/TODO/t1.json"}},
          {5000, nothing, "Mar", {}}}},
        {"outside changes wait while a card edit is not written, which keeps them aside",
         {{0, type("Typed"), "Typed", {}},
          {100, outside("Outside edit"), "Typed", {}},
          {500, nothing, "Typed", {}},
          {800,
           nothing,
           "Typed",
           {"write boards/TODO/t1.json", "write boards/TODO/t1 (conflict <time>).json"}},
          {1300, nothing, "Typed", {}}}},
        {"own writes are not taken for outside changes",
         {{0, type("Typed"), "Typed", {}},
          {800, nothing, "Typed", {"write boards/TODO/t1.json"}},
          {801, [this] { fileEvent(); }, "Typed", {}},
          {1201, nothing, "Typed", {}}}},
    };
    for (const TimingCase& timing : cases) {
        SCOPED_TRACE(timing.name);
        openFixture(QStringLiteral("plain.kanban"));
        ASSERT_EQ(board(), plainBoard);
        int now = 0;
        for (const Step& step : timing.steps) {
            SCOPED_TRACE(step.at);
            // The clock moves by the difference, so steps at 0, 300 and 699 advance it by 0, 300
            // and 399. It moves before the action, so a timer due at the step's own time has
            // already fired when the action runs.
            advance(step.at - now);
            now = step.at;
            step.action();
            EXPECT_EQ(controller_->board().containers[0].cards[0].body, step.firstCard);
            EXPECT_EQ(writes_->take().replaceInStrings(conflictTime, "(conflict <time>)"),
                      step.writes);
        }
        // Each case must end settled, with no edit left unsaved and no difference between the
        // board and the disk that a later look would pick up.
        EXPECT_FALSE(controller_->hasPendingCardSaves());
        EXPECT_FALSE(controller_->packageChangedOnDisk());
    }
}

TEST_F(KanbanBoardControllerTest, AnOutsideChangeMadeWhileTypingIsPickedUpAfterTheSave) {
    controller_->updateCard(card("t1", "Typed text"), "TODO");
    writeOutside("boards/DONE/d2.json", R"({"body": "From another device"})");
    writeOutside("boards/DONE/main.json",
                 R"({"cardOrder": ["d1", "d2"], "name": "Quince column"})");
    // The look at the outside change falls due here, but the edit of t1 is still unsaved. Loading
    // now could replace the typed text, so the column still shows its single card.
    advance(400);
    EXPECT_EQ(controller_->board().containers[1].cards.size(), 1);

    // At 800 ms the save runs and the postponed look follows it without a further delay. One step
    // therefore both writes t1 and brings in d2.
    advance(400);
    EXPECT_EQ(board(),
              "TODO 'Papaya column': t1 'Typed text' -, t2 'Kiwi card text' -\n"
              "DONE 'Quince column': d1 'Lychee card text' -, d2 'From another device' -\n");
    // The whole document is compared, which shows that the cleared colour leaves no key behind.
    EXPECT_EQ(readJson(path("boards/TODO/t1.json")), json({{"body", "Typed text"}}));
}

// A card changed elsewhere while its own edit waited to be written keeps the
// other version as a conflict copy beside the package, where the sidebar
// shows it, and the notice names it; none stays inside the package, where a
// column without a card order would take it for a card.
TEST_F(KanbanBoardControllerTest, ACardConflictCopyIsKeptBesideThePackage) {
    const struct {
        const char* name;
        QByteArray columnDocument;
    } cases[] = {
        {"without a card order", R"({"name": "Papaya column"})"},
        {"with a card order", R"({"cardOrder": ["t1", "t2"], "name": "Papaya column"})"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        openFixture(QStringLiteral("plain.kanban"));
        QObject observer;
        QList<QUrl> noticedCopies;
        // The callback fills a list local to this pass through a reference, so the observer has to
        // go out of scope along with it.
        NotificationCenter::defaultCenter().addObserver(
            &observer, QString(notifications::conflictCopyKept),
            [&](const Notification& notification) {
                noticedCopies.append(
                    notification.userInfo.value(notifications::conflictCopyURLKey).toUrl());
            });

        // The edit comes first, so it is based on the text loaded from the fixture. The file is
        // then changed under it, and the save at 800 ms finds bytes other than those it started
        // from.
        controller_->updateCard(card("t1", "Typed"), "TODO");
        writeOutside("boards/TODO/t1.json", R"({"body": "Outside edit"})");
        writeOutside("boards/TODO/main.json", row.columnDocument);
        advance(800);

        EXPECT_EQ(board(), "TODO 'Papaya column': t1 'Typed' -, t2 'Kiwi card text' -\n"
                           "DONE 'Quince column': d1 'Lychee card text' -\n");
        const QDir beside = QFileInfo(package_.toLocalFile()).dir();
        const QStringList copies =
            beside.entryList({QStringLiteral("plain card (conflict *).json")}, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(readJson(beside.filePath(copies[0])), json({{"body", "Outside edit"}}));
        // The listing must match exactly: a copy left in this folder would appear as a fourth
        // file.
        EXPECT_EQ(QDir(path("boards/TODO")).entryList(QDir::Files),
                  (QStringList{"main.json", "t1.json", "t2.json"}));
        EXPECT_EQ(noticedCopies, QList<QUrl>{QUrl::fromLocalFile(beside.filePath(copies[0]))});

        // A forced reload reads the folder afresh. In the case without a card order the cards come
        // from the files found there, so a stray copy would turn up here as a third card.
        controller_->reloadBoard(true);
        EXPECT_EQ(cardIDs(0), (QStringList{"t1", "t2"}));
        EXPECT_FALSE(controller_->packageChangedOnDisk());
    }
}

// A card file rewritten in place within one tick of a coarse clock (FAT,
// exFAT, or behind a FUSE file system's cached attributes) keeps its time,
// size and inode, so nothing tells the board of it; its bytes still differ,
// and the card's next save keeps the other text as a conflict copy.
TEST_F(KanbanBoardControllerTest, ACardRewrittenWithinOneTickIsKeptAsAConflictCopy) {
    const QString cardPath = path("boards/TODO/t1.json");
    QFile file(cardPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray outside = file.readAll();
    file.close();
    // Both texts are 15 characters long, which keeps the file's size unchanged. A replacement of
    // another length would give the change away and defeat the test.
    outside.replace("Mango card text", "Outside edit 12");
    test::rewriteWithinOneTick(cardPath, outside);
    writes_->take();
    // Makes sure that the change really is invisible to the check for outside changes. Otherwise
    // the conflict copy could come from that check and not from comparing bytes at the save.
    ASSERT_FALSE(controller_->packageChangedOnDisk());

    controller_->updateCard(card("t1", "Typed"), "TODO");
    advance(800);
    EXPECT_EQ(readJson(cardPath)["body"], "Typed");
    const QDir beside = QFileInfo(package_.toLocalFile()).dir();
    const QStringList copies =
        beside.entryList({QStringLiteral("plain card (conflict *).json")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readJson(beside.filePath(copies[0]))["body"], "Outside edit 12");
}

// A card file touched while its edit waits to be written (a sync tool sets
// its time, its bytes stay) is the version the board loaded: the save
// replaces it and keeps no conflict copy.
TEST_F(KanbanBoardControllerTest, ACardOnlyTouchedSinceItWasLoadedKeepsNoConflictCopy) {
    const QString cardPath = path("boards/TODO/t1.json");
    controller_->updateCard(card("t1", "Typed"), "TODO");
    // The first entry is the access time, which UTIME_OMIT leaves alone. The second sets the
    // modification time five seconds ahead, so it is certain to differ from the time seen at
    // loading.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {QDateTime::currentSecsSinceEpoch() + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(cardPath).constData(), times, 0), 0);
    advance(800);
    EXPECT_EQ(readJson(cardPath)["body"], "Typed");
    EXPECT_EQ(writes_->take(), QStringList{"write boards/TODO/t1.json"});
    const QDir beside = QFileInfo(package_.toLocalFile()).dir();
    EXPECT_EQ(beside.entryList({QStringLiteral("*conflict*")}, QDir::Files), QStringList());
}

// A card file in a column folder the person may not write is written in
// place. An I/O error part way leaves it partly rewritten; the card's next
// save writes it whole, as the bytes left are the board's own, not another
// program's.
TEST_F(KanbanBoardControllerTest, AfterACardWriteInPlaceFailsPartWayTheNextSaveWritesItWhole) {
    const QString cardPath = path("boards/TODO/t1.json");
    const QByteArray column = QFile::encodeName(path("boards/TODO"));
    // Everyone may read the board, the person may write the card file only.
    ASSERT_EQ(::chmod(QFile::encodeName(folder_.path()).constData(), 0755), 0);
    // The rights of all items are widened first, since the block below runs without the privileges
    // that would bypass them. The two special modes are set after this loop, because it would
    // overwrite them.
    QDirIterator items(folder_.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (items.hasNext()) {
        const QByteArray item = QFile::encodeName(items.next());
        ASSERT_EQ(::chmod(item.constData(), items.fileInfo().isDir() ? 0755 : 0644), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(cardPath).constData(), 0666), 0);
    // Without write permission on the folder no new file can be created there and renamed over the
    // card, which leaves rewriting the card file itself as the way to save it.
    ASSERT_EQ(::chmod(column.constData(), 0555), 0);
    {
        test::UnprivilegedFileAccess unprivileged;
        // Root ignores permission bits, so without dropping that privilege the folder would stay
        // writable and the test would prove nothing.
        if (!unprivileged.permissionsApply()) {
            GTEST_SKIP() << "running as root without CAP_SETUID: cannot make a folder read-only";
        }
        {
            // Past where the new text differs from the old one.
            const test::FailingWrite failing(cardPath, 20);
            controller_->updateCard(card("t1", "A new text for the mango card"), "TODO");
            advance(800);
            // Confirms that the write reached the injected error. The alert checked below could
            // otherwise have another cause.
            EXPECT_TRUE(failing.hasFailed());
        }
        EXPECT_EQ(view_.alerts.size(), 1);
        EXPECT_TRUE(controller_->hasPendingCardSaves());
        // The injected error is gone but the folder is still read-only, so this save also writes
        // in place. It meets the half-written bytes of the first attempt and must recognise them,
        // or it would set them aside as another program's text.
        EXPECT_TRUE(controller_->flushPendingCardSaves());
    }
    // Write permission is needed again to remove the files when the temporary folder is cleaned
    // up.
    ASSERT_EQ(::chmod(column.constData(), 0755), 0);
    EXPECT_EQ(view_.alerts.size(), 1) << view_.alerts.value(1).toStdString();
    EXPECT_EQ(readJson(cardPath)["body"], "A new text for the mango card");
    // Hidden files are listed too, so a temporary file left behind by either attempt would show.
    EXPECT_EQ(QDir(path("boards/TODO")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"main.json", "t1.json", "t2.json"}));
    EXPECT_EQ(QFileInfo(package_.toLocalFile()).dir().entryList({"*conflict*"}, QDir::Files),
              QStringList());
}

TEST_F(KanbanBoardControllerTest, AStructuralEditNeverDropsACardAddedOutside) {
    // Another device adds a card; the user adds one to the same column
    // before the watchers' quiet time has passed.
    writeOutside("boards/TODO/t9.json", R"({"body": "From another device"})");
    writeOutside("boards/TODO/main.json",
                 R"({"cardOrder": ["t1", "t2", "t9"], "name": "Papaya column"})");
    writes_->take();
    // The clock hasn't moved since the outside write, so the delayed look cannot have run. Adding
    // the card has to read the column from disk itself; writing the order it had in memory would
    // drop t9.
    controller_->addCard("TODO");

    const QStringList order = cardIDs(0);
    ASSERT_EQ(order.size(), 4);
    EXPECT_EQ(order.mid(0, 3), (QStringList{"t1", "t2", "t9"}));
    EXPECT_EQ(readJson(path("boards/TODO/main.json"))["cardOrder"],
              json({"t1", "t2", "t9", order[3].toStdString()}));
    // The new card's view is made by the column reload; it is revealed on
    // the next turn.
    EXPECT_TRUE(view_.revealed.isEmpty());
    // Runs the work queued for the next turn without letting any time pass.
    advance(0);
    EXPECT_EQ(view_.revealed, QStringList{order[3] + " editing"});
}

// One edit and all its visible effects: the files it touches, in order, the resulting board and
// how often the view rebuilt its columns.
struct EditCase {
    const char* name;
    std::function<void(KanbanBoardController&)> action;
    // "NEW" stands for the identifier the edit made.
    QStringList writes;
    std::string board;
    // Most structural edits rebuild the columns once. Cases that change nothing, or only a
    // column's name or a card's content, set this to 0.
    int columnReloads = 1;
};

TEST_F(KanbanBoardControllerTest, EditsWriteTheirFilesInOrder) {
    const auto pendingEdit = [](KanbanBoardController& controller) {
        controller.updateCard(card("t1", "Edited"), "TODO");
    };
    // The order of writes matters if the program stops half way. An added card or column gets its
    // own file before the list that names it, so the list doesn't point at a missing file. A card
    // moved to another column is written there and listed there before the old column lets go of
    // it, and its old file is deleted last, so at each point at least one copy exists.
    const std::vector<EditCase> cases = {
        {"add column",
         [](KanbanBoardController& c) { c.addContainer(); },
         {"write boards/NEW/main.json", "write main.json"},
         plainBoard + "NEW 'Untitled':\n"},
        {"rename column",
         [](KanbanBoardController& c) { c.renameContainer("DONE", "Renamed"); },
         {"write boards/DONE/main.json"},
         "TODO 'Papaya column': t1 'Mango card text' systemGreen, t2 'Kiwi card text' -\n"
         "DONE 'Renamed': d1 'Lychee card text' -\n",
         0},
        {"delete column with cards, confirmed",
         [](KanbanBoardController& c) { c.deleteContainer("DONE"); },
         {"write main.json", "delete boards/DONE"},
         "TODO 'Papaya column': t1 'Mango card text' systemGreen, t2 'Kiwi card text' -\n"},
        {"move column to the front",
         [](KanbanBoardController& c) { c.moveContainer("DONE", 0); },
         {"write main.json"},
         "DONE 'Quince column': d1 'Lychee card text' -\n"
         "TODO 'Papaya column': t1 'Mango card text' systemGreen, t2 'Kiwi card text' -\n"},
        {"drop column just right of itself",
         [](KanbanBoardController& c) { c.moveContainer("TODO", 1); },
         {},
         plainBoard,
         0},
        {"add card",
         [](KanbanBoardController& c) { c.addCard("DONE"); },
         {"write boards/DONE/NEW.json", "write boards/DONE/main.json"},
         "TODO 'Papaya column': t1 'Mango card text' systemGreen, t2 'Kiwi card text' -\n"
         "DONE 'Quince column': d1 'Lychee card text' -, NEW - -\n"},
        {"edit card",
         [](KanbanBoardController& c) {
             // The edit writes nothing by itself, so the expected list is empty. The file follows
             // with the delayed save, which the loop below checks separately.
             c.updateCard({"t2", "Kiwi", KanbanCardSystemColor::systemPink}, "TODO");
         },
         {},
         "TODO 'Papaya column': t1 'Mango card text' systemGreen, t2 'Kiwi' systemPink\n"
         "DONE 'Quince column': d1 'Lychee card text' -\n",
         0},
        {"move card within its column",
         [this](KanbanBoardController& c) { c.moveCard(drag("TODO", "t2"), "TODO", 0); },
         {"write boards/TODO/main.json"},
         "TODO 'Papaya column': t2 'Kiwi card text' -, t1 'Mango card text' systemGreen\n"
         "DONE 'Quince column': d1 'Lychee card text' -\n"},
        {"drop card just below itself",
         [this](KanbanBoardController& c) { c.moveCard(drag("TODO", "t1"), "TODO", 1); },
         {"write boards/TODO/main.json"},
         plainBoard},
        {"move edited card within its column",
         [&, this](KanbanBoardController& c) {
             pendingEdit(c);
             // A drop index counts the gaps with the moved card still in place. Index 2 is the gap
             // below t2, so after t1 is taken out from position 0 it lands at position 1. For the
             // same reason, dropping the first column or card at index 1 leaves it where it was.
             c.moveCard(drag("TODO", "t1"), "TODO", 2);
         },
         {"write boards/TODO/t1.json", "write boards/TODO/main.json"},
         "TODO 'Papaya column': t2 'Kiwi card text' -, t1 'Edited' -\n"
         "DONE 'Quince column': d1 'Lychee card text' -\n"},
        {"move edited card to another column",
         [&, this](KanbanBoardController& c) {
             pendingEdit(c);
             // The unsaved text goes straight into the card's new file. The old file is deleted
             // without being updated, and no delayed save may bring it back.
             c.moveCard(drag("TODO", "t1"), "DONE", 0);
         },
         {"write boards/DONE/t1.json", "write boards/DONE/main.json", "write boards/TODO/main.json",
          "delete boards/TODO/t1.json"},
         "TODO 'Papaya column': t2 'Kiwi card text' -\n"
         "DONE 'Quince column': t1 'Edited' -, d1 'Lychee card text' -\n"},
        {"delete edited card",
         [&](KanbanBoardController& c) {
             pendingEdit(c);
             // Deleting the card also drops its unsaved edit, so no write of t1 appears now or
             // after the save delay.
             c.deleteCard("t1", "TODO");
         },
         {"delete boards/TODO/t1.json", "write boards/TODO/main.json"},
         "TODO 'Papaya column': t2 'Kiwi card text' -\n"
         "DONE 'Quince column': d1 'Lychee card text' -\n"},
        {"card of another board",
         [](KanbanBoardController& c) {
             // The column and card identifiers exist on this board as well. Only the package path
             // tells the drag apart, and without that check the wrong card would move.
             c.moveCard({"/elsewhere/Other.kanban", "TODO", "t1", {}, {}, {}}, "DONE", 0);
         },
         {},
         plainBoard,
         0},
    };
    for (const EditCase& edit : cases) {
        SCOPED_TRACE(edit.name);
        openFixture(QStringLiteral("plain.kanban"));
        const QStringList columnsBefore = columnIDs();
        const QStringList doneBefore = cardIDs(1);
        // Opening the fixture has already counted one rebuild, so the counter starts again from
        // zero for the edit alone.
        view_.columnReloads = 0;
        view_.deleteQuestions.clear();

        edit.action(*controller_);
        QString made = added(columnsBefore, columnIDs());
        // With no new column, the new identifier is sought among the cards of the second column.
        // The size check is needed because deleting DONE leaves one column. A move can yield t1
        // here, which does no harm as those cases don't use NEW.
        if (made.isEmpty() && controller_->board().containers.size() > 1) {
            made = added(doneBefore, cardIDs(1));
        }
        QStringList expected = edit.writes;
        expected.replaceInStrings(QStringLiteral("NEW"), made);
        EXPECT_EQ(writes_->take(), expected);
        EXPECT_EQ(board(), QString::fromStdString(edit.board).replace("NEW", made).toStdString());
        EXPECT_EQ(view_.columnReloads, edit.columnReloads);
        // The controller has to count its own writes as known, or it would reload after each edit
        // it makes.
        EXPECT_FALSE(controller_->packageChangedOnDisk());
        // A pending edit is written by its save, by a move, or not at all.
        advance(800);
        const QStringList later = writes_->take();
        // The case is picked by its name, so renaming "edit card" in the table means changing it
        // here too.
        EXPECT_EQ(later, std::string(edit.name) == "edit card"
                             ? QStringList{"write boards/TODO/t2.json"}
                             : QStringList())
            << later.join(", ").toStdString();
        EXPECT_FALSE(controller_->hasPendingCardSaves());
        // What the board shows is what a fresh load finds.
        EXPECT_EQ(describe(store_.loadBoard(package_, std::nullopt).value()), board());
    }
}

TEST_F(KanbanBoardControllerTest, DeletingAColumnAsksOnlyWhenItHoldsCards) {
    controller_->addContainer();
    // A new column is added at the end of the board.
    const QString empty = columnIDs().last();
    writes_->take();
    controller_->deleteContainer(empty);
    EXPECT_TRUE(view_.deleteQuestions.isEmpty());
    EXPECT_EQ(writes_->take(), (QStringList{"write main.json", "delete boards/" + empty}));

    // A refused question must leave everything as it was. The board equals the fixture again
    // because the empty column added above is already gone.
    view_.confirmsDelete = false;
    controller_->deleteContainer("DONE");
    EXPECT_EQ(view_.deleteQuestions, QStringList{"Quince column"});
    EXPECT_TRUE(writes_->take().isEmpty());
    EXPECT_EQ(board(), plainBoard);
}

TEST_F(KanbanBoardControllerTest, AFailedSaveStaysPendingUntilItIsWritten) {
    const QString longText(4000, u'x');
    {
        // The limit of 1000 bytes stops the card with its 4000 characters, while the short outside
        // file written below still fits.
        const test::FileSizeLimit fullDisk(1000);
        controller_->updateCard(card("t1", longText), "TODO");
        advance(800);
        ASSERT_EQ(view_.alerts.size(), 1);
        EXPECT_TRUE(controller_->hasPendingCardSaves());

        // Neither the check after outside changes nor a forced reload
        // replaces the edit.
        writeOutside("boards/TODO/t2.json", R"({"body": "Changed outside"})");
        advance(400);
        EXPECT_EQ(controller_->board().containers[0].cards[1].body, "Kiwi card text");
        // A forced reload does read the disk, so the outside change to t2 arrives, but the unsaved
        // text of t1 is laid over what was loaded.
        controller_->reloadBoard(true);
        EXPECT_EQ(controller_->board().containers[0].cards[0].body, longText);
        EXPECT_EQ(controller_->board().containers[0].cards[1].body, "Changed outside");
        EXPECT_FALSE(controller_->flushPendingCardSaves());
        EXPECT_TRUE(controller_->hasPendingCardSaves());
    }
    // The failed attempts left the old file whole, so nothing is lost if the edit never gets
    // written.
    EXPECT_EQ(readJson(path("boards/TODO/t1.json"))["body"], "Mango card text");
    EXPECT_TRUE(controller_->flushPendingCardSaves());
    EXPECT_FALSE(controller_->hasPendingCardSaves());
    EXPECT_EQ(readJson(path("boards/TODO/t1.json"))["body"], longText.toStdString());
}

TEST_F(KanbanBoardControllerTest, AFailedCardWriteUndoesAMoveToAnotherColumn) {
    const QString longText(4000, u'x');
    controller_->updateCard(card("t1", longText), "TODO");
    writes_->take();
    {
        // Moving the card begins by writing it to DONE, which fails at this limit. Neither
        // column's order has been written by then, so undoing the move only has to put the card
        // back on the board, and the write record stays empty.
        const test::FileSizeLimit fullDisk(1000);
        controller_->moveCard(drag("TODO", "t1"), "DONE", 1);
    }
    EXPECT_EQ(view_.alerts.size(), 1);
    EXPECT_TRUE(writes_->take().isEmpty());
    EXPECT_EQ(cardIDs(0), (QStringList{"t1", "t2"}));
    EXPECT_EQ(cardIDs(1), QStringList{"d1"});
    // The edit is still to be written, where the card is.
    EXPECT_TRUE(controller_->hasPendingCardSaves());
    EXPECT_TRUE(controller_->flushPendingCardSaves());
    EXPECT_EQ(writes_->take(), QStringList{"write boards/TODO/t1.json"});
}

TEST_F(KanbanBoardControllerTest, WorkArrivingWhileADialogIsUpWaitsForItsOperation) {
    const QString longText(4000, u'x');
    controller_->updateCard(card("t1", longText), "TODO");
    // Runs while the alert is up, which is in the middle of moveCard(). A reload carried out at
    // this point would replace the columns that the move still has to restore, so both requests
    // must wait.
    view_.duringAlert = [this] {
        // The move's card write failed and the card is still in the target
        // column; an outside change and a forced reload arrive now.
        writeOutside("boards/DONE/main.json",
                     R"({"cardOrder": ["d1"], "name": "Renamed outside"})");
        advance(400);
        controller_->reloadBoard(true);
        EXPECT_EQ(cardIDs(1), (QStringList{"t1", "d1"}));
        EXPECT_EQ(controller_->board().containers[1].name, "Quince column");
    };
    {
        const test::FileSizeLimit fullDisk(1000);
        controller_->moveCard(drag("TODO", "t1"), "DONE", 0);
    }
    // The hook is empty again once the alert has run it. If no alert had come up, the checks
    // inside it would have been skipped unnoticed.
    EXPECT_FALSE(view_.duringAlert);
    EXPECT_EQ(cardIDs(0), (QStringList{"t1", "t2"}));
    EXPECT_EQ(controller_->board().containers[0].cards[0].body, longText);
    EXPECT_EQ(cardIDs(1), QStringList{"d1"});
    // The postponed reload has run after the move was undone: the new name is there, and the
    // unsaved text of t1 has survived both steps.
    EXPECT_EQ(controller_->board().containers[1].name, "Renamed outside");
    EXPECT_TRUE(controller_->hasPendingCardSaves());
}

TEST_F(KanbanBoardControllerTest, ALoadErrorKeepsTheColumnsShownAndReportsIt) {
    // The link's target is a valid document with no columns. If the link were followed, the board
    // would come up empty and no error would be reported.
    const QString outside = folder_.write("outside.json", R"({"boardOrder": []})");
    QFile::remove(path("main.json"));
    ASSERT_TRUE(QFile::link(outside, path("main.json")));
    view_.columnReloads = 0;
    controller_->reloadBoard(false);
    EXPECT_EQ(board(), plainBoard);
    EXPECT_EQ(controller_->displayState(), State::loaded);
    EXPECT_EQ(view_.columnReloads, 0);
    ASSERT_EQ(view_.alerts.size(), 1);
    EXPECT_TRUE(view_.alerts[0].contains("symbolic link"));
}

TEST_F(KanbanBoardControllerTest, APackageMovedAwayIsShownAsMissingAndNeverMadeAgain) {
    const QString moved = package_.toLocalFile() + ".moved";
    controller_->updateCard(card("t1", "Typed"), "TODO");
    ASSERT_TRUE(QDir().rename(package_.toLocalFile(), moved));

    // The pending save refuses to write into a package that is gone, and
    // the board says so.
    advance(800);
    EXPECT_FALSE(QFileInfo::exists(package_.toLocalFile()));
    ASSERT_EQ(view_.alerts.size(), 1);
    EXPECT_TRUE(view_.alerts[0].contains("moved or deleted"));
    EXPECT_TRUE(controller_->hasPendingCardSaves());
    // The explicit save fails as well, but the person has already been told, so the number of
    // alerts stays at one.
    EXPECT_FALSE(controller_->flushPendingCardSaves());
    EXPECT_EQ(view_.alerts.size(), 1);

    controller_->reloadIfPackageChanged();
    EXPECT_EQ(controller_->displayState(), State::missing);
    EXPECT_EQ(view_.overlayText, KanbanBoardController::missingPackageStatusText());
    EXPECT_FALSE(view_.overlayBusy);
    EXPECT_FALSE(controller_->showsAddColumnItem());
    // With the package missing, these edits must be ignored. Carrying one out would create folders
    // at the old path and leave a partial package there.
    controller_->addContainer();
    controller_->addCard("TODO");
    controller_->renameContainer("TODO", "Renamed");
    EXPECT_FALSE(QFileInfo::exists(package_.toLocalFile()));
    // The missing package still counts as a change, which makes the next look try to load it
    // again.
    EXPECT_TRUE(controller_->packageChangedOnDisk());

    // Brought back, it loads again on the next look, with the edit.
    ASSERT_TRUE(QDir().rename(moved, package_.toLocalFile()));
    controller_->reloadIfPackageChanged();
    EXPECT_EQ(controller_->displayState(), State::loaded);
    EXPECT_FALSE(view_.overlayText);
    // The edit made before the package went away was kept in memory and is laid over the loaded
    // card.
    EXPECT_EQ(controller_->board().containers[0].cards[0].body, "Typed");
    EXPECT_TRUE(controller_->flushPendingCardSaves());
    EXPECT_EQ(readJson(path("boards/TODO/t1.json")), json({{"body", "Typed"}}));
}

TEST_F(KanbanBoardControllerTest, WaitsForCloudDownloadsAndLoadsOnceTheFilesArrive) {
    // iCloud stands in for a file that isn't downloaded yet with a hidden one named
    // ".<name>.icloud". The column still lists t2, but its text can't be read.
    QFile::rename(path("boards/TODO/t2.json"), path("boards/TODO/.t2.json.icloud"));
    controller_->reloadBoard(true);
    EXPECT_EQ(controller_->displayState(), State::waitingForCloudDownload);
    EXPECT_EQ(view_.overlayText, KanbanBoardController::downloadingStatusText());
    EXPECT_TRUE(view_.overlayBusy);
    // The board stays empty while waiting instead of showing the columns without the card that is
    // still to come.
    EXPECT_TRUE(controller_->board().containers.isEmpty());
    EXPECT_FALSE(controller_->showsAddColumnItem());
    EXPECT_FALSE(controller_->canToggleSecretContent());
    controller_->addContainer();
    EXPECT_TRUE(writes_->take().isEmpty());

    // A second passes with no file arriving, and the controller goes on waiting without giving up
    // or loading a partial board.
    advance(1000);
    EXPECT_EQ(controller_->displayState(), State::waitingForCloudDownload);
    writeOutside("boards/TODO/t2.json", R"({"body": "Kiwi card text"})");
    advance(1000);
    EXPECT_EQ(controller_->displayState(), State::loaded);
    EXPECT_EQ(board(), plainBoard);
    EXPECT_FALSE(view_.overlayText);
    EXPECT_TRUE(controller_->canToggleSecretContent());
    // Once the board is loaded, no timer that looks for downloads may be left running.
    EXPECT_EQ(scheduler_->pendingCount(), 0);
}

TEST_F(KanbanBoardControllerTest, AMissingPackageBesideItsPlaceholderWaitsInsteadOfBeingMade) {
    // Here the placeholder stands for the whole package and lies beside its usual place. Creating
    // a new package there would clash with the one still to be downloaded.
    ASSERT_TRUE(QDir().rename(package_.toLocalFile(),
                              QFileInfo(package_.toLocalFile()).path() + "/.plain.kanban.icloud"));
    controller_->reloadBoard(true);
    EXPECT_EQ(controller_->displayState(), State::waitingForCloudDownload);
    EXPECT_FALSE(QFileInfo::exists(package_.toLocalFile()));
}

TEST_F(KanbanBoardControllerTest, ClosingWithoutAFlushWritesNothingMore) {
    controller_->updateCard(card("t1", "Typed"), "TODO");
    // Destroying the controller cancels its delayed save, so the typed text is lost. An owner that
    // wants to keep it must call flushPendingCardSaves() first. Five seconds is well past the save
    // delay, so a timer that outlived the controller would show up.
    controller_.reset();
    advance(5000);
    EXPECT_TRUE(writes_->take().isEmpty());
    EXPECT_EQ(scheduler_->pendingCount(), 0);
}

// The application's own watchers and timers, with the delays shortened.
class KanbanBoardControllerWatchingTest : public test::KanbanStoreTest {};

TEST_F(KanbanBoardControllerWatchingTest, OutsideEditsReachTheBoardThroughTheFileWatchers) {
    // Just the secrets and the delays are set. The rest keeps its defaults, which is what brings
    // in the real watchers and timers.
    KanbanBoardController::Environment environment;
    environment.secrets = store_.secrets();
    environment.timings = {std::chrono::milliseconds(20), std::chrono::milliseconds(20),
                           std::chrono::milliseconds(50)};
    KanbanBoardController controller(std::move(environment));
    const QUrl package = copyFixture(QStringLiteral("plain.kanban"));
    controller.open(FileModel::create(package), std::nullopt);
    // Returns a copy of the cards, so a reload that replaces the board's columns doesn't affect a
    // result already taken.
    const auto firstColumn = [&] { return controller.board().containers[0].cards; };

    // Another program replaces a card as editors do, renaming a new file
    // over it, and then adds a card to the column.
    ASSERT_TRUE(
        writeFileAtomically(pathIn(package, "boards/TODO/t1.json"), R"({"body": "Outside edit"})"));
    EXPECT_TRUE(test::waitUntil([&] { return firstColumn()[0].body == "Outside edit"; }));
    // The card file is written before the order that names it, so a reload that sees the new order
    // also finds the card.
    ASSERT_TRUE(writeFileAtomically(pathIn(package, "boards/TODO/t9.json"),
                                    R"({"body": "Added outside"})"));
    ASSERT_TRUE(
        writeFileAtomically(pathIn(package, "boards/TODO/main.json"),
                            R"({"cardOrder": ["t1", "t2", "t9"], "name": "Papaya column"})"));
    EXPECT_TRUE(test::waitUntil([&] { return firstColumn().size() == 3; }));

    // A typed edit is written after its pause and leaves nothing to reload.
    controller.updateCard(card("t2", "Typed"), "TODO");
    EXPECT_TRUE(test::waitUntil(
        [&] { return readJson(pathIn(package, "boards/TODO/t2.json"))["body"] == "Typed"; }));
    // The watchers report the controller's own save too. It must be recognised, or each save would
    // trigger a reload.
    EXPECT_FALSE(controller.packageChangedOnDisk());
    EXPECT_EQ(firstColumn()[1].body, "Typed");
}

} // namespace
} // namespace quillmar
