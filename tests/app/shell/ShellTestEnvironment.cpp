#include "platform/core/UserDefaults.h"
#include "support/TestSupport.h"
#include "theme/ThemeService.h"

#include <gtest/gtest.h>

namespace quillmar::test {

namespace {

// The shared theme service keeps the user defaults it was made with: one
// file for the whole program, on the light appearance.
class ShellEnvironment : public testing::Environment {
public:
    void SetUp() override {
        qputenv("QUILLMAR_COLOR_SCHEME", "light");
        UserDefaults::setStandard(
            std::make_shared<UserDefaults>(folder_.filePath(QStringLiteral("defaults.json"))));
        ThemeService::shared().start();
        UserDefaults::setStandard(nullptr);
    }

private:
    TemporaryFolder folder_;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new ShellEnvironment);

} // namespace

} // namespace quillmar::test
