/*
 * Tests the path of a wiki link from typing to opening: finding the link at the caret, carrying a
 * note name in a URL and back, looking the name up in several source folders, and creating a note
 * when a free file name is needed. The lookup and creation tests work on real temporary folders,
 * so links, hidden files and missing folders behave as they do on disk. Results are compared
 * mostly by their subtitle, the file's path below its root.
 */
#include "markdown/MDFileLinkResolver.h"
#include "markdown/MDFileTokenContext.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// Returns the subtitles, not the titles: they keep the folder and the extension, which tells apart
// files that share a name.
QStringList titles(const QList<MDLinkedFileMatch>& matches) {
    QStringList result;
    for (const MDLinkedFileMatch& match : matches) {
        result.append(match.subtitle);
    }
    return result;
}

} // namespace

TEST(WikiLinks, LinkURLsCarryTheNameBothWays) {
    // These names hold characters with a meaning of their own in a URL query, and one is empty;
    // each must come back unchanged.
    for (const QString& name : {u"Plain"_s, u"a & b = c + d?#"_s, u"Été/ü"_s, u""_s}) {
        EXPECT_EQ(MDFileLinkResolver::noteName(MDFileLinkResolver::link(name)), name);
    }
    EXPECT_EQ(MDFileLinkResolver::noteName(QUrl(u"quillmar-file://open?name=My%20Note"_s)),
              u"My Note"_s);
    // The host is not checked, and the first "name" item wins over later ones.
    EXPECT_EQ(MDFileLinkResolver::noteName(QUrl(u"quillmar-file://x?a=1&name=b&name=c"_s)), u"b"_s);
    EXPECT_EQ(MDFileLinkResolver::noteName(QUrl(u"https://open?name=x"_s)), std::nullopt);
    // A key without a value gives no name at all, unlike the empty name above, which comes back as
    // an empty string.
    EXPECT_EQ(MDFileLinkResolver::noteName(QUrl(u"quillmar-file://open?name"_s)), std::nullopt);
    EXPECT_EQ(MDFileLinkResolver::noteName(QUrl(u"quillmar-file://open"_s)), std::nullopt);
}

TEST(WikiLinks, MatchesFoldCaseAndAccentsOverTheSourceTrees) {
    test::TemporaryFolder first;
    test::TemporaryFolder second;
    first.write(u"ete.md"_s, {});
    first.write(u"Sub/Étés.md"_s, {});
    first.write(u"Sub/.hidden-ete.md"_s, {});
    first.write(u".secret/ete2.md"_s, {});
    first.write(u"board.kanban/ete.json"_s, {});
    QDir(first.path()).mkpath(u"Ete"_s); // a folder named like the link
    second.write(u"ete.md"_s, {});
    test::TemporaryFolder outside;
    outside.write(u"ete-outside.md"_s, {});
    QFile::link(outside.path(), first.filePath(u"linked"_s));
    QFile::link(outside.filePath(u"ete-outside.md"_s), first.filePath(u"ete-link.md"_s));

    // The missing root in the middle must not stop the search from reaching the second folder.
    const QStringList roots{first.path(), first.filePath(u"missing"_s), second.path()};
    // Opening matches any regular file; the first found wins.
    EXPECT_EQ(titles(MDFileLinkResolver::matches(u" Éte "_s, roots, 1, false, true)),
              QStringList{u"board.kanban/ete.json"_s});
    // With the fourth argument true only markdown files count, so ete.md wins over the JSON file
    // that the call above found.
    const auto opened = MDFileLinkResolver::matches(u" Éte "_s, roots, 1, true, true);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front().url, QUrl::fromLocalFile(first.filePath(u"ete.md"_s)));
    EXPECT_EQ(opened.front().title, u"ete"_s);
    EXPECT_EQ(opened.front().rootURL, QUrl::fromLocalFile(first.path()));
    EXPECT_EQ(titles(MDFileLinkResolver::matches(u"ETE.md"_s, roots, 8, false, true)),
              (QStringList{u"ete.md"_s, u"ete.md"_s}))
        << "the file name with extension matches too";

    // Prefix search: markdown files only, hidden items and links skipped.
    EXPECT_EQ(titles(MDFileLinkResolver::matches(u"et"_s, roots, 8, true, false)),
              (QStringList{u"Sub/Étés.md"_s, u"ete.md"_s, u"ete.md"_s}));
    // Without the markdown filter the JSON file joins the list. The two ete.md entries come from
    // the two roots, and neither the symbolic links nor the dot names appear.
    EXPECT_EQ(
        titles(MDFileLinkResolver::matches(u"et"_s, roots, 8, false, false)),
        (QStringList{u"Sub/Étés.md"_s, u"board.kanban/ete.json"_s, u"ete.md"_s, u"ete.md"_s}));
    // A blank name matches nothing, although an empty prefix would fit every file.
    EXPECT_TRUE(MDFileLinkResolver::matches(u"   "_s, roots, 8, true, false).isEmpty());
    EXPECT_TRUE(MDFileLinkResolver::matches(u"ete"_s, roots, 0, true, false).isEmpty());
}

TEST(WikiLinks, CreatesNotesUnderFreeNames) {
    test::TemporaryFolder folder;
    // Uses a non-fatal check and returns an empty string on failure, so the remaining names are
    // still tried.
    const auto create = [&](const QString& name) {
        const auto created = MDFileLinkResolver::createNote(name, folder.path());
        EXPECT_TRUE(created) << name.toStdString();
        return created ? created->subtitle : QString();
    };
    // Both endings are stripped regardless of case before one ".md" is added, so the result is not
    // "x.md.md".
    EXPECT_EQ(create(u"x.md.MD"_s), u"x.md"_s);
    EXPECT_EQ(create(u"Untitled"_s), u"Untitled.md"_s);
    EXPECT_EQ(create(u"Untitled"_s), u"Untitled.1.md"_s);
    // Blank names and a bare ".md" fall back to "Untitled". The order of these calls matters,
    // since each one takes the next free number: 1, 2, then 3.
    EXPECT_EQ(create(u"  "_s), u"Untitled.2.md"_s);
    EXPECT_EQ(create(u".md"_s), u"Untitled.3.md"_s);
    EXPECT_EQ(create(u"a/b\nc"_s), u"a b c.md"_s);
    EXPECT_EQ(create(u"Note.MD"_s), u"Note.md"_s);
    // QFile::exists() follows links and reports a dangling one as absent, so an existence check
    // alone would take this name for free.
    QFile::link(folder.filePath(u"nowhere"_s), folder.filePath(u"dangling.md"_s));
    EXPECT_EQ(create(u"dangling"_s), u"dangling.1.md"_s) << "a dangling link is not replaced";

    const auto created = MDFileLinkResolver::createNote(u"Fresh"_s, folder.path());
    ASSERT_TRUE(created);
    EXPECT_EQ(created->title, u"Fresh"_s);
    EXPECT_EQ(QFileInfo(created->url.toLocalFile()).size(), 0);

    const auto failed = MDFileLinkResolver::createNote(u"x"_s, folder.filePath(u"missing"_s));
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().description.isEmpty());

    // A leading dot would hide the new note from the sidebar: refused.
    for (const QString& name : {u".hidden"_s, u" .plan.md"_s, u"..."_s}) {
        const auto hidden = MDFileLinkResolver::createNote(name, folder.path());
        ASSERT_FALSE(hidden) << name.toStdString();
        EXPECT_TRUE(hidden.error().description.contains(u'.'));
    }
    // Hidden entries must be asked for here, or a dot file left behind by a refused name would not
    // be listed.
    EXPECT_TRUE(QDir(folder.path()).entryList({u".*"_s}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(WikiLinks, FindsTheLinkBeingTypedAtTheCaret) {
    struct Case {
        const char* name;
        QString text;
        std::int64_t caret;
        std::optional<MDFileTokenContext> expected;
    };
    // The first range covers the link with its brackets, the second just the name. In "a [[Note]]
    // b" the opener is at 2, so the link is 2 + 4 + 2 = 8 long and the name starts at 4; a caret
    // in the middle still gives the whole name. In an unclosed link the name ends at the caret, so
    // " now" is left out of the first case.
    const Case cases[] = {
        {"right after the opener", u"see [[ now"_s, 6,
         MDFileTokenContext{Range(4, 2), Range(6, 0), u""_s}},
        {"inside a closed link", u"a [[Note]] b"_s, 6,
         MDFileTokenContext{Range(2, 8), Range(4, 4), u"Note"_s}},
        {"typing at the line end", u"x\n[[Ab"_s, 6,
         MDFileTokenContext{Range(2, 4), Range(4, 2), u"Ab"_s}},
        {"after a closed link", u"[[a]] b"_s, 7, std::nullopt},
        {"opener on an earlier line", u"[[a\nb"_s, 5, std::nullopt},
        {"caret too early", u"[["_s, 1, std::nullopt},
        {"caret past the end is clamped", u"[[ab"_s, 99,
         MDFileTokenContext{Range(0, 4), Range(2, 2), u"ab"_s}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MDFileTokenContext::make(c.text, c.caret), c.expected) << c.name;
    }
}
