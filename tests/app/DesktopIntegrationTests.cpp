/*
 * Installs the built program into a temporary prefix and checks what a Linux desktop needs to find
 * there. One helper runs each outside tool and hands back its exit code and text, which the
 * assertions print on failure. The install has to succeed first, since the later checks read the
 * files it put under the prefix.
 */
#include "app/ApplicationVersion.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

struct ProgramRun {
    int exitCode = -1;
    QString output;
};

// Error output is merged into the standard output, so a tool's complaints show up in the failure
// message. A program that crashed yields -1, which no check for 0 can mistake for success.
ProgramRun run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(hangGuardMs);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

TEST(DesktopIntegration, InstallPutsTheProgramEntryIconAndMetadataUnderThePrefixAndTheyValidate) {
    // Every machine that runs the tests has both (scripts/install-deps.sh).
    ASSERT_FALSE(QStandardPaths::findExecutable("desktop-file-validate").isEmpty());
    ASSERT_FALSE(QStandardPaths::findExecutable("appstreamcli").isEmpty());
    TemporaryFolder prefix;
    const ProgramRun install =
        run("cmake", {"--install", QUILLMAR_BINARY_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

    const QString entry = prefix.filePath("share/applications/com.corvantis.Quillmar.desktop");
    const QString metadata = prefix.filePath("share/metainfo/com.corvantis.Quillmar.metainfo.xml");
    EXPECT_TRUE(QFileInfo(prefix.filePath("bin/quillmar")).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(
        prefix.filePath("share/icons/hicolor/scalable/apps/com.corvantis.Quillmar.svg")));

    const ProgramRun entryCheck = run("desktop-file-validate", {entry});
    EXPECT_EQ(entryCheck.exitCode, 0) << entryCheck.output.toStdString();
    // The validator can print warnings and still exit with 0, so its output has to be empty too.
    EXPECT_TRUE(entryCheck.output.trimmed().isEmpty()) << entryCheck.output.toStdString();
    const QString entryText =
        QString::fromUtf8(prefix.read("share/applications/com.corvantis.Quillmar.desktop"));
    // The line breaks on both sides make this match the whole line: "Exec=quillmar %F --new" would
    // fail.
    EXPECT_TRUE(entryText.contains("\nExec=quillmar %F\n"));
    EXPECT_TRUE(entryText.contains("\nMimeType=text/markdown;\n"));

    // --no-net keeps the result from depending on whether the addresses in the metadata can be
    // reached.
    const ProgramRun metadataCheck = run("appstreamcli", {"validate", "--no-net", metadata});
    EXPECT_EQ(metadataCheck.exitCode, 0) << metadataCheck.output.toStdString();
    // The release named in the metadata is the one the program reports.
    EXPECT_TRUE(QString::fromUtf8(prefix.read("share/metainfo/com.corvantis.Quillmar.metainfo.xml"))
                    .contains(QStringLiteral("<release version=\"%1\"").arg(applicationVersion())));
}

} // namespace
} // namespace quillmar::test
