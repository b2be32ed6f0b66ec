/*
 * Checks how notes that exist locally only as hidden iCloud placeholders are listed, recognized by
 * name and judged for download. A placeholder for Ideas.md is called .Ideas.md.icloud; the tests
 * create such files by hand, so the file system alone decides the results. Listing and name tests
 * go from placeholder to real name, while the download test starts from the real name and looks
 * for the placeholder.
 */
#include "storage/ICloudPlaceholders.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::TemporaryFolder;

// Sorts the names because the tests do not rely on the order of a listing.
QStringList sortedNames(const QList<QUrl>& urls) {
    QStringList names;
    for (const QUrl& url : urls) {
        names.append(url.fileName());
    }
    names.sort();
    return names;
}

TEST(ICloudPlaceholders, ListingReplacesPlaceholdersAndDropsOtherHiddenEntries) {
    TemporaryFolder folder;
    // Nine entries, counting the folder made below, give four results. Ideas.md comes from its
    // placeholder alone, and Plan.md appears once although both the file and its placeholder
    // exist. The names .icloud and ..x.icloud are no valid placeholders, so they are dropped like
    // other hidden files.
    for (const char* name : {"Notes.md", ".Ideas.md.icloud", "Plan.md", ".Plan.md.icloud",
                             ".quillmar.json", ".icloud", "..x.icloud", ".hidden"}) {
        folder.write(QString::fromUtf8(name), "x");
    }
    QDir(folder.path()).mkdir(QStringLiteral("Board.kanban"));

    const auto listing = contentsResolvingICloudPlaceholders(QUrl::fromLocalFile(folder.path()));
    ASSERT_TRUE(listing.has_value());
    EXPECT_EQ(sortedNames(*listing),
              (QStringList{"Board.kanban", "Ideas.md", "Notes.md", "Plan.md"}));
    for (const QUrl& url : *listing) {
        EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), folder.path());
    }
}

TEST(ICloudPlaceholders, ListingWithoutPlaceholdersKeepsEveryVisibleEntry) {
    TemporaryFolder folder;
    folder.write(QStringLiteral("a.md"), "x");
    folder.write(QStringLiteral("b.md"), "x");
    folder.write(QStringLiteral(".DS_Store"), "x");

    const auto listing = contentsResolvingICloudPlaceholders(QUrl::fromLocalFile(folder.path()));
    ASSERT_TRUE(listing.has_value());
    EXPECT_EQ(sortedNames(*listing), (QStringList{"a.md", "b.md"}));
}

TEST(ICloudPlaceholders, ListingAMissingFolderFails) {
    TemporaryFolder folder;
    const QString missing = folder.filePath(QStringLiteral("gone"));
    const auto listing = contentsResolvingICloudPlaceholders(QUrl::fromLocalFile(missing));
    // A missing folder is an error that names the path, which keeps it distinct from an empty
    // folder.
    ASSERT_FALSE(listing.has_value());
    EXPECT_EQ(listing.error().path, missing);
    EXPECT_FALSE(listing.error().reason.isEmpty());
    EXPECT_TRUE(listing.error().localizedDescription().contains(missing));
}

TEST(ICloudPlaceholders, ResolvesOnlyWellFormedPlaceholderNames) {
    // A placeholder is a dot, a name that is not empty and does not start with a dot, and .icloud.
    // So ..icloud fails because nothing is left between dot and suffix, and ..x.icloud because .x
    // would remain.
    const struct {
        const char* name;
        const char* expected; // nullptr: not a placeholder
    } cases[] = {
        {".Ideas.md.icloud", "Ideas.md"},
        {".a.icloud", "a"},
        {".icloud", nullptr},
        {"..x.icloud", nullptr},
        {"Ideas.md.icloud", nullptr},
        {".Ideas.md", nullptr},
        {"..icloud", nullptr},
    };
    for (const auto& testCase : cases) {
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/notes/") + testCase.name);
        const auto resolved = resolvedICloudPlaceholderUrl(url);
        if (testCase.expected) {
            ASSERT_TRUE(resolved.has_value()) << testCase.name;
            EXPECT_EQ(resolved->toLocalFile(), QStringLiteral("/notes/") + testCase.expected);
        } else {
            EXPECT_FALSE(resolved.has_value()) << testCase.name;
        }
    }
}

TEST(ICloudPlaceholders, NeedsDownloadOnlyWhenThePlaceholderStandsInForAMissingFile) {
    TemporaryFolder folder;
    folder.write(QStringLiteral("Local.md"), "x");
    folder.write(QStringLiteral(".Cloud.md.icloud"), "x");
    folder.write(QStringLiteral("Both.md"), "x");
    folder.write(QStringLiteral(".Both.md.icloud"), "x");

    const auto url = [&](const char* name) {
        return QUrl::fromLocalFile(folder.filePath(QString::fromUtf8(name)));
    };
    EXPECT_EQ(iCloudPlaceholderUrl(url("Cloud.md")), url(".Cloud.md.icloud"));

    EXPECT_TRUE(needsICloudDownload(url("Cloud.md")));
    EXPECT_TRUE(startICloudDownloadIfNeeded(url("Cloud.md")));

    // Local.md has no placeholder, Both.md has one but the file itself is present, and Missing.md
    // has neither, so none of them starts a download.
    for (const char* name : {"Local.md", "Both.md", "Missing.md"}) {
        EXPECT_FALSE(needsICloudDownload(url(name))) << name;
        EXPECT_FALSE(startICloudDownloadIfNeeded(url(name))) << name;
        EXPECT_FALSE(hasOutdatedICloudCopy(url(name))) << name;
    }
    // The last path component matches a placeholder in the folder, but a URL that is not a local
    // file never needs a download.
    EXPECT_FALSE(needsICloudDownload(QUrl(QStringLiteral("https://example.com/Cloud.md"))));
}

} // namespace
} // namespace quillmar
