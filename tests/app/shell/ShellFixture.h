#pragma once

#include "platform/core/UserDefaults.h"
#include "storage/SectionModel.h"
#include "storage/Settings.h"
#include "storage/SourceService.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillmar::test {

// Each test gets user defaults of its own and two user sources, "Work" and
// "Home", in temporary folders, and a folder under the home folder that lies
// outside every source.
class ShellFixture : public testing::Test {
protected:
    void SetUp() override {
        UserDefaults::setStandard(
            std::make_shared<UserDefaults>(defaultsFolder.filePath("defaults.json")));
        SourceService::shared().sections() = {
            std::make_shared<SectionModel>("work", "Work", work.path(), std::nullopt, true),
            std::make_shared<SectionModel>("home", "Home", home.path(), std::nullopt, true)};
    }
    void TearDown() override {
        SourceService::shared().sections().clear();
        UserDefaults::setStandard(nullptr);
    }

    // Marks the files as opened, the last one newest.
    static void open(const QStringList& paths) {
        for (const QString& path : paths) {
            Settings::addRecentlyOpenedItem(path);
        }
    }
    static QStringList storedRecents() {
        return UserDefaults::standard()
            ->stringArrayForKey(Settings::Key::recentlyOpenedItems)
            .value_or(QStringList());
    }

    TemporaryFolder defaultsFolder;
    TemporaryFolder work;
    TemporaryFolder home;
    QTemporaryDir outside{QDir::homePath() + "/outside-XXXXXX"};
};

} // namespace quillmar::test
