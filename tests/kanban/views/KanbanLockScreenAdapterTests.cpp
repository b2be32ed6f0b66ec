/*
 * Checks that the lock screen and the board controller stay in step when the adapter joins them.
 * The fixture connects both, then opens a board that was made secret, so the test starts locked.
 * Passwords go through the real field and the screen's own submit call, and results are read back
 * from the controller, the field and the error label.
 */
#include "KanbanControllerTestSupport.h"
#include "kanban/views/KanbanLockScreenAdapter.h"
#include "secret/views/SecretContentViewController.h"
#include "storage/FileModel.h"
#include "theme/ThemeService.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quillmar {
namespace {

using State = KanbanBoardController::DisplayState;

const QString password = QStringLiteral("lock screen password");

// The real lock screen in a shown window over a secret board opened locked.
class KanbanLockScreenAdapterTest : public test::KanbanControllerTest {
protected:
    void SetUp() override {
        ThemeService::shared().start();
        lockScreen_ =
            std::make_unique<SecretContentViewController>(SecretContentViewController::Environment{
                store_.secrets().passwordMemory(), [] { return true; }});
        auto* layout = new QVBoxLayout(&window_);
        layout->addWidget(lockScreen_->view());
        window_.resize(800, 600);
        window_.show();
        // The adapter is attached before open(), so it is already in place when the board turns
        // out to be locked.
        adapter_ = std::make_unique<KanbanLockScreenAdapter>(*lockScreen_, *controller_);

        package_ = copyFixture(QStringLiteral("plain.kanban"));
        ASSERT_TRUE(store_.enableSecretContent(package_, password));
        controller_->open(FileModel::create(package_), std::nullopt);
    }

    void submit(const QString& typed) {
        lockScreen_->passwordField()->setText(typed);
        lockScreen_->submitPassword();
    }
    // A hidden label counts as no error, whatever text it holds. isVisible() is also false while a
    // parent is hidden, so this depends on the window being shown.
    QString shownError() const {
        const QLabel* label = lockScreen_->passwordErrorLabel();
        return label->isVisible() ? label->text() : QString();
    }

    // Members are destroyed in reverse order: the adapter, then the lock screen it was built on,
    // then the window that holds the view.
    QWidget window_;
    std::unique_ptr<SecretContentViewController> lockScreen_;
    std::unique_ptr<KanbanLockScreenAdapter> adapter_;
};

TEST_F(KanbanLockScreenAdapterTest, UnlocksWithTheRightPasswordAfterAWrongOne) {
    ASSERT_TRUE(controller_->isLocked());
    EXPECT_TRUE(lockScreen_->isLocked());
    EXPECT_TRUE(lockScreen_->view()->isVisible());
    EXPECT_TRUE(lockScreen_->isUsingPassword());

    submit(QStringLiteral("wrong one"));
    EXPECT_TRUE(controller_->isLocked());
    EXPECT_EQ(shownError(), "Incorrect password.");
    // The rejected text stays in the field, fully selected, so typing replaces it.
    EXPECT_EQ(lockScreen_->passwordField()->selectedText(), "wrong one");

    submit(password);
    EXPECT_EQ(controller_->displayState(), State::loaded);
    EXPECT_EQ(controller_->board().containers.size(), 2);
    EXPECT_FALSE(lockScreen_->isLocked());
    EXPECT_FALSE(lockScreen_->view()->isVisible());
    EXPECT_TRUE(lockScreen_->passwordField()->text().isEmpty());
    EXPECT_TRUE(shownError().isEmpty());

    // Locking again shows an empty screen.
    ASSERT_TRUE(controller_->lockSecretContent());
    EXPECT_TRUE(lockScreen_->isLocked());
    EXPECT_TRUE(lockScreen_->view()->isVisible());
    EXPECT_TRUE(lockScreen_->passwordField()->text().isEmpty());
    EXPECT_TRUE(shownError().isEmpty());
}

} // namespace
} // namespace quillmar
