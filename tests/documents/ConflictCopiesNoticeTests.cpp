#include "documents/ConflictCopiesNotice.h"

#include <QLocale>
#include <QScopeGuard>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace quillmar {
namespace {

// What the notice says after copies, each with whether another program held
// the file open: what happened to the file, then the newest copies and, once
// there are more than it names, how many.
TEST(ConflictCopiesNoticeTest, SaysWhatHappenedAndNamesTheNewestCopies) {
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, bool>> copies;
        QString expected;
    };
    // Lists are joined as the person's language joins them: English here.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    const QString changed =
        "“Journal.md” was changed by another program while you were editing it.";
    const QString held = "“Journal.md” was held open by another program while it was saved, and "
                         "that program may go on writing into the copy kept of it.";
    const Row rows[] = {
        {"one changed",
         {{"/n/a.md", false}},
         changed + " Your version is saved; the other version was kept as “/n/a.md”."},
        {"one held open",
         {{"/n/a.md", true}},
         held + " Your version is saved; the other version was kept as “/n/a.md”."},
        {"two changed",
         {{"/n/a.md", false}, {"/n/b.md", false}},
         changed +
             " Your version is saved; the other versions were kept as “/n/a.md” and “/n/b.md”."},
        {"five, one held open",
         {{"/n/a.md", false},
          {"/n/b.md", true},
          {"/n/c.md", false},
          {"/n/d.md", false},
          {"/n/e.md", false}},
         "“Journal.md” was changed by another program while you were editing it, and held open by "
         "one that may go on writing into the copy kept of it. Your version is saved; the other "
         "versions were kept as 5 conflict copies, the newest as “/n/d.md” and “/n/e.md”."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConflictCopiesNotice notice(QUrl::fromLocalFile("/n/Journal.md"));
        for (const auto& [path, heldOpen] : row.copies) {
            notice.add(path, heldOpen);
        }
        EXPECT_EQ(notice.message().toStdString(), row.expected.toStdString());
        EXPECT_EQ(notice.newestCopy().toStdString(), row.copies.back().first);
    }
}

} // namespace
} // namespace quillmar
