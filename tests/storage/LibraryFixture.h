/*
 * Gives each test its own process-wide state: SetUp points the standard user defaults at a
 * temporary file, registers two sections on temporary folders and installs four service fakes, and
 * TearDown takes all of that out again. Because this state is global, a subclass that overrides
 * either method has to call the base version too.
 */
#pragma once

#include "ChatFakes.h"
#include "IsolatedState.h"
#include "ServiceFakes.h"
#include "platform/core/UserDefaults.h"
#include "storage/SectionModel.h"
#include "storage/SourceService.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillmar::test {

// A note library of its own for each test: state files, user defaults, two
// user sources in temporary folders, and fakes for the higher libraries.
class LibraryFixture : public testing::Test {
protected:
    void SetUp() override {
        UserDefaults::setStandard(
            std::make_shared<UserDefaults>(defaultsFolder.filePath("defaults.json")));
        // The assignment replaces the whole list, so a test starts with these two sections in this
        // order.
        SourceService::shared().sections() = {
            std::make_shared<SectionModel>("first", "First", first.path(), std::nullopt, true),
            std::make_shared<SectionModel>("second", "Second", second.path(), std::nullopt, true)};
        InstalledService<AssistantHistoryMover>::install(history);
        InstalledService<KanbanPackageCreator>::install(std::make_shared<FakeKanbanCreator>());
        InstalledService<ChatDocumentCodec>::install(std::make_shared<FakeChatCodec>());
        InstalledService<SecretContentAccess>::install(std::make_shared<FakeSecretAccess>());
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the global list lets go of its
        // sections while their folders still exist.
        SourceService::shared().sections().clear();
        InstalledService<AssistantHistoryMover>::install(nullptr);
        InstalledService<KanbanPackageCreator>::install(nullptr);
        InstalledService<ChatDocumentCodec>::install(nullptr);
        InstalledService<SecretContentAccess>::install(nullptr);
        UserDefaults::setStandard(nullptr);
    }

    QUrl urlIn(const TemporaryFolder& folder, const QString& name) const {
        return QUrl::fromLocalFile(folder.filePath(name));
    }

    // Members are built in this order and destroyed in reverse, so this one outlives the folders.
    IsolatedState state;
    TemporaryFolder defaultsFolder;
    TemporaryFolder first;
    TemporaryFolder second;
    std::shared_ptr<FakeHistoryMover> history = std::make_shared<FakeHistoryMover>();
};

} // namespace quillmar::test
