#include "ApplicationFixture.h"
#include "app/shell/UpdateFeed.h"
#include "platform/core/ApplicationIdentity.h"
#include "settings/Preferenceable.h"
#include "settings/Preferencer.h"
#include "settings/PreferencesWindowController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "storage/FileModel.h"
#include "storage/Global.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace quillmar::test {
namespace {

using ReadmeTest = ApplicationFixture;

// The README's paragraphs, each on one line.
QStringList readmeParagraphs() {
    QFile readme(QStringLiteral(QUILLMAR_SOURCE_DIR "/README.md"));
    EXPECT_TRUE(readme.open(QIODevice::ReadOnly));
    QStringList paragraphs = QString::fromUtf8(readme.readAll()).split(QStringLiteral("\n\n"));
    for (QString& paragraph : paragraphs) {
        paragraph.replace('\n', ' ');
    }
    return paragraphs;
}

// The settings the README tells a person to set by hand are named as the
// application reads them, beside the file it reads them from; the settings
// pages it names carry those titles in the settings window.
TEST_F(ReadmeTest, NamesTheKeysTheirFileAndTheSettingsPagesInTheApplicationsWords) {
    launch();
    const QStringList paragraphs = readmeParagraphs();
    const QString defaultsFile =
        QStringLiteral("`~/") +
        QDir::home().relativeFilePath(ApplicationIdentity::userDefaultsFilePath()) + '`';
    for (const QString& key : {QString(UpdateFeed::key), Global::crashReportAddressKey}) {
        SCOPED_TRACE(key.toStdString());
        const QStringList naming = paragraphs.filter('`' + key + '`');
        EXPECT_FALSE(naming.isEmpty());
        EXPECT_TRUE(naming.value(0).contains(defaultsFile)) << naming.value(0).toStdString();
    }

    const PreferencesWindowController& settings =
        Preferencer::shared().preferencesWindowController();
    QStringList pageTitles;
    for (qsizetype index = 0; index < settings.pageCount(); ++index) {
        pageTitles.append(settings.preferenceable(index)->pageTitle());
    }
    const QRegularExpression pageName(QStringLiteral("\\*\\*Settings ▸ ([^*]+)\\*\\*"));
    int named = 0;
    for (const QString& paragraph : paragraphs) {
        for (const QRegularExpressionMatch& match : pageName.globalMatch(paragraph)) {
            ++named;
            EXPECT_TRUE(pageTitles.contains(match.captured(1)))
                << match.captured(1).toStdString() << " is no page of "
                << pageTitles.join(", ").toStdString();
        }
    }
    EXPECT_GT(named, 0);
}

// What the README says Unmanaged Files lists is what the window lists there:
// a note opened by its path, also one inside a source.
TEST_F(ReadmeTest, SaysThatANoteOpenedByItsPathIsListedUnderUnmanagedFilesInsideASourceToo) {
    const QUrl inSource = writeFile("Documents/Quillmar/Kyoto.md", "# Kyoto\n");
    launch({inSource});
    ASSERT_TRUE(waitUntil([&] {
        for (const TreeItem& item :
             app().spaceOutline().sectionItems(QString(SpaceOutline::unmanagedSectionID))) {
            const auto* file = std::get_if<std::shared_ptr<FileModel>>(&item);
            if (file && (*file)->url() == inSource) {
                return true;
            }
        }
        return false;
    }));
    const QStringList naming = readmeParagraphs().filter(QStringLiteral("**Unmanaged Files**"));
    ASSERT_EQ(naming.size(), 1);
    EXPECT_TRUE(naming[0].contains(QStringLiteral("also when it lies inside one of your sources")))
        << naming[0].toStdString();
}

} // namespace
} // namespace quillmar::test
