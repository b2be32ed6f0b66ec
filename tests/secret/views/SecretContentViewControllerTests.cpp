/*
 * Drives the lock screen in a real window and watches its widgets, its delegate and the
 * fingerprint device. Calling configure with a locked item that allows biometrics leads to an
 * attempt by itself, but only while the application and the window are active and the screen is
 * shown. A typed password and a remembered one released by a match both end at the same delegate
 * method. Answers come either from the fake fprintd, where claiming and releasing the reader can
 * be seen, or from a scripted context, where the test picks the code and the order. Since much of
 * this is queued, tests wait or deliver posted events before they look.
 */
#include "SecretServiceFixture.h"
#include "secret/views/SecretContentViewController.h"
#include "secret/views/SecretContentViewControllerDelegate.h"
#include "theme/ThemeService.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace quillmar {
namespace {

using test::waitUntil;

const QString password = QStringLiteral("correct horse");
const QString enterPasswordSubtitle =
    QStringLiteral("Enter your content password to view this content.");
const QString biometricsSubtitle =
    QStringLiteral("Use biometrics or enter your content password to view this content.");
// Compared exactly, including the typographic apostrophe.
const QString biometricsFailed =
    QStringLiteral("biometrics couldn’t unlock this content. Enter your password.");

// Stands in for the host but only records, in order of arrival. It never unlocks anything, so the
// screen stays locked until a test calls configure itself.
class RecordingDelegate : public SecretContentViewControllerDelegate {
public:
    void secretContentViewControllerDidProvidePassword(SecretContentViewController*,
                                                       const QString& provided) override {
        passwords << provided;
    }
    QStringList passwords;
};

// A biometric context whose answers the test gives by hand; every evaluation
// leaves its reply in the test's list. A reply holds its request, which holds
// this context: the list is the test's alone, so replies never given go with
// the test.
class ScriptedBiometricContext : public BiometricContext {
public:
    explicit ScriptedBiometricContext(std::weak_ptr<std::vector<Reply>> replies)
        : replies_(std::move(replies)) {}
    // Biometrics are reported as available, so an attempt goes on to evaluate.
    std::expected<void, BiometricError> canEvaluate() override { return {}; }
    void evaluate(const QString&, Reply reply) override {
        // Once the test's list is gone the reply is dropped without being called.
        if (const auto replies = replies_.lock())
            replies->push_back(std::move(reply));
    }
    // Gives no reply, so an attempt the screen has abandoned can still be answered later by the
    // test.
    void invalidate() override {}

private:
    std::weak_ptr<std::vector<Reply>> replies_;
};

// A lock screen in a shown, active host window over a secret note whose
// password is remembered for fingerprint unlock through the fake fprintd.
class LockScreenTest : public test::SecretServiceFixture {
protected:
    // The order matters: the base class clears the keyring, and only then does enabling, here with
    // biometrics on, store the password. Clearing afterwards would take away what the biometric
    // tests rely on.
    void SetUp() override {
        SecretServiceFixture::SetUp();
        ThemeService::shared().start();
        path_ = folder_.write(QStringLiteral("note.md"), "# secret");
        metadata_ = service().enableSecretContent(path_, password).value();
        ASSERT_TRUE(memory().canUnlockWithBiometrics(metadata_));
    }

    // Creates the controller, so it has to run before configureLocked and errorText, which use it
    // unchecked. Call it once per test, as window_ can hold only one layout.
    SecretContentViewController& show(SecretPasswordMemory passwordMemory) {
        // The controller asks the test's flag whether the application is active, which keeps the
        // desktop's real state out of the tests.
        controller_ =
            std::make_unique<SecretContentViewController>(SecretContentViewController::Environment{
                std::move(passwordMemory), [this] { return applicationIsActive_; }});
        controller_->setDelegate(&delegate_);
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller_->view());
        window_.resize(800, 600);
        window_.show();
        window_.activateWindow();
        // An attempt needs the active window, and activation arrives from the window system some
        // time after the request.
        EXPECT_TRUE(waitUntil([&] { return window_.isActiveWindow(); }));
        return *controller_;
    }
    SecretContentViewController& show() { return show(memory()); }

    // Shares keyring, defaults and clock with memory(), so the password stored by SetUp is found
    // here as well; only the source of the biometric answers differs.
    SecretPasswordMemory scriptedMemory() const {
        return SecretPasswordMemory(
            defaults_,
            [replies = std::weak_ptr(replies_)] {
                return std::make_unique<ScriptedBiometricContext>(replies);
            },
            [now = now_] { return *now; });
    }

    // Names the same file and id each time, so a repeated call means the same item again and not a
    // new one.
    void configureLocked(bool canUnlockWithBiometrics) {
        controller_->configure(true, canUnlockWithBiometrics, QUrl::fromLocalFile(path_),
                               metadata_.id);
    }

    // Delivers what is queued for the main thread, so scheduled starts ran.
    static void runQueuedWork() { QCoreApplication::sendPostedEvents(); }
    // Asks the fake device, not the screen, so it holds only once the request to verify has
    // arrived over the bus.
    bool scanning() {
        return waitUntil([&] { return fprintd_.device().calls().verifying; });
    }
    // True once the reader is no longer claimed. That is also the state before an attempt, so it
    // proves a release only after scanning() has succeeded.
    bool released() {
        return waitUntil([&] { return !fprintd_.device().calls().claimed; });
    }
    // The flag is set before the signal goes out, because the controller may read it while
    // handling the signal.
    void setApplicationActive(bool active) {
        applicationIsActive_ = active;
        emit qGuiApp->applicationStateChanged(active ? Qt::ApplicationActive
                                                     : Qt::ApplicationInactive);
    }

    // Gives an empty string when the label is hidden, whatever text it still holds. A test that
    // needs the text itself cleared has to ask the label.
    QString errorText() const {
        const QLabel* label = controller_->passwordErrorLabel();
        return label->isVisible() ? label->text() : QString();
    }

    QString path_;
    SecretContentMetadata metadata_;
    bool applicationIsActive_ = true;
    // The only lasting owner of the replies; the factory and its contexts hold weak pointers.
    std::shared_ptr<std::vector<BiometricContext::Reply>> replies_ =
        std::make_shared<std::vector<BiometricContext::Reply>>();
    RecordingDelegate delegate_;
    QWidget window_;
    // Declared last and so destroyed first, while the delegate it points to and the window that
    // holds its view still exist.
    std::unique_ptr<SecretContentViewController> controller_;
};

TEST_F(LockScreenTest, TypedPasswordGoesToTheDelegateOnReturnAndOnUnlock) {
    SecretContentViewController& lock = show();
    configureLocked(false);
    // Gives an automatic attempt the chance to start, so that the missing authentication view
    // below means none was scheduled.
    runQueuedWork();
    EXPECT_TRUE(lock.view()->isVisible());
    EXPECT_EQ(lock.titleLabel()->text(), "This content is locked.");
    EXPECT_EQ(lock.subtitleLabel()->text(), enterPasswordSubtitle);
    EXPECT_TRUE(lock.passwordStack()->isVisible());
    EXPECT_FALSE(lock.usePasswordButton()->isVisible());
    EXPECT_FALSE(lock.useBiometricsButton()->isVisible());
    EXPECT_EQ(lock.authenticationView(), nullptr);
    EXPECT_EQ(lock.passwordField()->placeholderText(), "Password");
    EXPECT_EQ(lock.passwordField()->echoMode(), QLineEdit::Password);

    QTest::keyClicks(lock.passwordField(), QStringLiteral("hunter2"));
    QTest::keyClick(lock.passwordField(), Qt::Key_Return);
    EXPECT_EQ(delegate_.passwords, QStringList{"hunter2"});
    EXPECT_EQ(lock.passwordField()->text(), "hunter2") << "the field is not emptied";
    // The field still holds its text, so the button sends the same password a second time.
    QTest::mouseClick(lock.unlockButton(), Qt::LeftButton);
    EXPECT_EQ(delegate_.passwords, (QStringList{"hunter2", "hunter2"}));

    lock.configure(false, false, QUrl::fromLocalFile(path_), metadata_.id);
    // isHidden asks about the view itself; isVisible would also be false if only a parent were
    // hidden.
    EXPECT_TRUE(lock.view()->isHidden());
    EXPECT_FALSE(lock.passwordField()->isEnabled());
    EXPECT_FALSE(lock.unlockButton()->isEnabled());
}

TEST_F(LockScreenTest, EmptyPasswordAsksForItAndTypingHidesTheMessage) {
    SecretContentViewController& lock = show();
    configureLocked(false);
    // An empty field never reaches the delegate; the screen answers with its own message.
    QTest::keyClick(lock.passwordField(), Qt::Key_Return);
    EXPECT_TRUE(delegate_.passwords.isEmpty());
    EXPECT_EQ(errorText(), "Enter the content password.");
    EXPECT_TRUE(lock.isUsingPassword());
    EXPECT_TRUE(lock.passwordStack()->isVisible());

    QTest::keyClick(lock.passwordField(), Qt::Key_A);
    EXPECT_EQ(errorText(), QString());
    // The text is cleared as well as hidden, which errorText alone could not show.
    EXPECT_TRUE(lock.passwordErrorLabel()->text().isEmpty());
}

TEST_F(LockScreenTest, SameLockedItemKeepsPasswordAndErrorAnotherItemEmptiesThem) {
    SecretContentViewController& lock = show();
    configureLocked(false);
    QTest::keyClicks(lock.passwordField(), QStringLiteral("wrong"));
    QTest::keyClick(lock.passwordField(), Qt::Key_Return);
    ASSERT_EQ(delegate_.passwords, QStringList{"wrong"});

    // The host reports the wrong password through the screen's own fields.
    lock.unlockButton()->setFocus();
    // Focus must be elsewhere first, or the wait below would pass even if resumeUnlock did
    // nothing.
    ASSERT_FALSE(lock.passwordField()->hasFocus());
    lock.passwordErrorLabel()->setText(QStringLiteral("Incorrect password."));
    lock.passwordErrorLabel()->show();
    lock.updateUnlockControls();
    lock.resumeUnlock();
    EXPECT_TRUE(waitUntil([&] { return lock.passwordField()->hasFocus(); }));

    // Same file, same id, still locked: configuring again must not wipe what the person typed or
    // the error being shown.
    configureLocked(false);
    EXPECT_EQ(lock.passwordField()->text(), "wrong");
    EXPECT_EQ(errorText(), "Incorrect password.");

    const QString other = folder_.write(QStringLiteral("other.md"), "# other");
    // Text and error belong to one item and must not carry over to the next.
    lock.configure(true, false, QUrl::fromLocalFile(other), QStringLiteral("other-id"));
    EXPECT_EQ(lock.passwordField()->text(), QString());
    EXPECT_EQ(errorText(), QString());
}

TEST_F(LockScreenTest, BiometricUnlockStartsByItselfAndTriesAgainAfterARelock) {
    SecretContentViewController& lock = show();
    configureLocked(true);
    ASSERT_TRUE(scanning());
    EXPECT_FALSE(lock.isUsingPassword());
    EXPECT_TRUE(lock.usePasswordButton()->isVisible());
    EXPECT_EQ(lock.usePasswordButton()->text(), "Use Password…");
    EXPECT_FALSE(lock.passwordStack()->isVisible());
    ASSERT_NE(lock.authenticationView(), nullptr);
    EXPECT_TRUE(lock.authenticationView()->isVisible());
    EXPECT_EQ(lock.subtitleLabel()->text(), biometricsSubtitle);

    // The flag says that the scan is finished, so the match is final.
    fprintd_.sendVerifyStatus(QStringLiteral("verify-match"), true);
    ASSERT_TRUE(waitUntil([&] { return !delegate_.passwords.isEmpty(); }));
    // Nothing was typed: this is the password remembered in SetUp, released by the match.
    EXPECT_EQ(delegate_.passwords, QStringList{password});
    EXPECT_EQ(lock.authenticationView(), nullptr);
    EXPECT_TRUE(released());

    // The host unlocks; when the item locks again the screen starts over.
    lock.configure(false, true, QUrl::fromLocalFile(path_), metadata_.id);
    EXPECT_TRUE(lock.view()->isHidden());
    configureLocked(true);
    // The count runs over the whole test, so 2 means that one new scan was started after the
    // relock.
    EXPECT_TRUE(waitUntil([&] { return fprintd_.device().calls().verifyStarts == 2; }));
    EXPECT_FALSE(lock.isUsingPassword());
}

TEST_F(LockScreenTest, InactiveApplicationWaitsForActivation) {
    // Set before the controller exists, so it never sees an active application until the
    // activation below.
    applicationIsActive_ = false;
    SecretContentViewController& lock = show();
    configureLocked(true);
    runQueuedWork();
    EXPECT_EQ(lock.authenticationView(), nullptr);
    // The reader itself must stay unclaimed, not just the prompt unseen.
    EXPECT_EQ(fprintd_.device().calls().claims, 0);
    // Biometrics are still on offer and merely waiting, so the text goes on mentioning them.
    EXPECT_EQ(lock.subtitleLabel()->text(), biometricsSubtitle);

    setApplicationActive(true);
    EXPECT_TRUE(scanning());
    EXPECT_NE(lock.authenticationView(), nullptr);
}

TEST_F(LockScreenTest, LeavingTheApplicationCancelsThePromptAndReturningStartsAnew) {
    SecretContentViewController& lock = show();
    configureLocked(true);
    ASSERT_TRUE(scanning());

    setApplicationActive(false);
    EXPECT_EQ(lock.authenticationView(), nullptr);
    EXPECT_TRUE(released());
    // Lets a queued reply to the cancelled attempt arrive before the error text is read.
    runQueuedWork();
    EXPECT_EQ(errorText(), QString()) << "a cancellation shows no message";
    // Staying out of password mode is what lets the return to the application start a new attempt.
    EXPECT_FALSE(lock.isUsingPassword());

    setApplicationActive(true);
    EXPECT_TRUE(waitUntil([&] { return fprintd_.device().calls().verifyStarts == 2; }));
    EXPECT_TRUE(scanning());
}

TEST_F(LockScreenTest, LosingTheKeyWindowCancelsThePromptAndRegainingItStartsAnew) {
    SecretContentViewController& lock = show();
    configureLocked(true);
    ASSERT_TRUE(scanning());

    // Takes the activation while window_ stays visible, which separates losing the active window
    // from being hidden.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return !window_.isActiveWindow(); }));
    EXPECT_EQ(lock.authenticationView(), nullptr);
    EXPECT_TRUE(released());

    window_.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window_.isActiveWindow(); }));
    EXPECT_TRUE(waitUntil([&] { return fprintd_.device().calls().verifyStarts == 2; }));
    EXPECT_NE(lock.authenticationView(), nullptr);
}

TEST_F(LockScreenTest, HidingTheScreenCancelsThePromptAndShowingItStartsAnew) {
    SecretContentViewController& lock = show();
    configureLocked(true);
    ASSERT_TRUE(scanning());

    // Only the view is hidden here; the window stays open and the application active.
    lock.view()->hide();
    EXPECT_EQ(lock.authenticationView(), nullptr);
    EXPECT_TRUE(released());

    lock.view()->show();
    EXPECT_TRUE(waitUntil([&] { return fprintd_.device().calls().verifyStarts == 2; }));
    EXPECT_NE(lock.authenticationView(), nullptr);
}

TEST_F(LockScreenTest, FailedFingerprintSwitchesToPasswordWithAMessageAndOffersARetry) {
    SecretContentViewController& lock = show();
    configureLocked(true);
    ASSERT_TRUE(scanning());
    // A finished scan without a match counts as a failure, not as a cancellation, so the message
    // appears and the password field takes the focus.
    fprintd_.sendVerifyStatus(QStringLiteral("verify-no-match"), true);
    ASSERT_TRUE(waitUntil([&] { return lock.isUsingPassword(); }));
    EXPECT_EQ(errorText(), biometricsFailed);
    EXPECT_TRUE(lock.passwordStack()->isVisible());
    EXPECT_FALSE(lock.usePasswordButton()->isVisible());
    EXPECT_TRUE(lock.useBiometricsButton()->isVisible());
    EXPECT_EQ(lock.useBiometricsButton()->text(), "Use biometrics");
    EXPECT_EQ(lock.subtitleLabel()->text(), enterPasswordSubtitle);
    EXPECT_TRUE(waitUntil([&] { return lock.passwordField()->hasFocus(); }));
    EXPECT_TRUE(delegate_.passwords.isEmpty());

    // A retry runs beside the password form instead of replacing it: the old error goes, the field
    // stays usable, and the button is hidden while the attempt is under way.
    QTest::mouseClick(lock.useBiometricsButton(), Qt::LeftButton);
    EXPECT_EQ(errorText(), QString());
    EXPECT_TRUE(waitUntil([&] { return fprintd_.device().calls().verifyStarts == 2; }));
    EXPECT_TRUE(lock.isUsingPassword());
    EXPECT_TRUE(lock.passwordStack()->isVisible()) << "the field stays while retrying";
    EXPECT_FALSE(lock.useBiometricsButton()->isVisible());
    EXPECT_EQ(lock.subtitleLabel()->text(), biometricsSubtitle);
}

TEST_F(LockScreenTest, CancellationsAreSilentOtherFailuresExplainThemselves) {
    struct Row {
        BiometricError::Code code;
        QString message;
    };
    // All six codes lead to the password form; they differ only in whether a message is shown.
    const std::vector<Row> rows = {
        {BiometricError::Code::userCancel, QString()},
        {BiometricError::Code::systemCancel, QString()},
        {BiometricError::Code::userFallback, QString()},
        {BiometricError::Code::appCancel, QString()},
        {BiometricError::Code::biometryLockout, biometricsFailed},
        {BiometricError::Code::authenticationFailed, biometricsFailed},
    };
    SecretContentViewController& lock = show(scriptedMemory());
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.code));
        // Drops the previous row's reply, so that the wait below can only be met by the new
        // attempt and front() is its reply.
        replies_->clear();
        // Each locking of the item tries biometrics once.
        lock.configure(false, true, QUrl::fromLocalFile(path_), metadata_.id);
        configureLocked(true);
        ASSERT_TRUE(waitUntil([&] { return !replies_->empty(); }));
        // The previous row ended in password mode; locking again must have reset that.
        ASSERT_FALSE(lock.isUsingPassword());
        replies_->front()(false, row.code);
        ASSERT_TRUE(waitUntil([&] { return lock.isUsingPassword(); }));
        EXPECT_EQ(errorText(), row.message);
        EXPECT_TRUE(lock.passwordStack()->isVisible());
    }
    EXPECT_TRUE(delegate_.passwords.isEmpty());
}

TEST_F(LockScreenTest, ReplyForAnItemNoLongerShownIsDropped) {
    SecretContentViewController& lock = show(scriptedMemory());
    configureLocked(true);
    ASSERT_TRUE(waitUntil([&] { return replies_->size() == 1; }));

    const QString otherPath = folder_.write(QStringLiteral("other.md"), "# other");
    // Sealed under a password of its own, so the delegate's list tells which item a reply was
    // taken for.
    const SecretContentMetadata other =
        service().enableSecretContent(otherPath, QStringLiteral("other password")).value();
    // Switches items while the first reply is outstanding, which starts a second attempt with its
    // own reply.
    lock.configure(true, true, QUrl::fromLocalFile(otherPath), other.id);
    ASSERT_TRUE(waitUntil([&] { return replies_->size() == 2; }));

    (*replies_)[0](true, std::nullopt);
    // Delivers what the stale reply may have queued; without this the checks below could pass too
    // early.
    runQueuedWork();
    EXPECT_TRUE(delegate_.passwords.isEmpty());
    EXPECT_NE(lock.authenticationView(), nullptr) << "the other item's attempt goes on";
    EXPECT_FALSE(lock.isUsingPassword());

    (*replies_)[1](true, std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return !delegate_.passwords.isEmpty(); }));
    EXPECT_EQ(delegate_.passwords, QStringList{"other password"});
}

TEST_F(LockScreenTest, ReleasingTheControllerCancelsARunningPrompt) {
    show();
    configureLocked(true);
    ASSERT_TRUE(scanning());
    // Destroys the controller in the middle of a scan. The reader has to be released then, as
    // nobody is left to end the claim.
    controller_.reset();
    EXPECT_TRUE(released());
}

TEST_F(LockScreenTest, BackgroundFollowsTheThemeUnlessTheHostDrawsIt) {
    SecretContentViewController& lock = show();
    configureLocked(false);
    ThemeService& themes = ThemeService::shared();
    // The theme has to differ from the one selected before, so that the screen shows it follows a
    // change made after it was built.
    for (const InstalledTheme& theme : themes.themes()) {
        if (theme.id == "builtin:jade-dark") {
            themes.selectTheme(theme);
        }
    }
    const QWidget* root = lock.view();
    EXPECT_TRUE(root->autoFillBackground());
    EXPECT_EQ(root->palette().color(QPalette::Window),
              themes.color(ThemeColorKey::commonBackground));

    lock.setDrawsBackground(false);
    // Applying the theme again must not bring back the fill the host has turned off.
    lock.applyTheme();
    EXPECT_FALSE(root->autoFillBackground());
    // ThemeService is shared by the whole process, so a fixed theme is selected for the tests that
    // follow.
    for (const InstalledTheme& theme : themes.themes()) {
        if (theme.id == "builtin:light") {
            themes.selectTheme(theme);
        }
    }
}

TEST_F(LockScreenTest, ContentKeepsItsPreferredWidthCentredWithinTheSideMargins) {
    SecretContentViewController& lock = show();
    configureLocked(false);
    // Layouts are applied when events are handled, so the geometry is polled and not read once.
    const auto laidOut = [&](int x, int width) {
        return waitUntil([&] {
            const QRect frame = lock.contentStack()->geometry();
            return frame.x() == x && frame.width() == width;
        });
    };
    // In a window 800 wide, the preferred 480 leaves 320, which is 160 on either side.
    EXPECT_TRUE(laidOut((800 - 480) / 2, 480));
    EXPECT_EQ(lock.choiceStack()->width(), 280);
    EXPECT_EQ(lock.passwordField()->width(), 280);
    EXPECT_EQ(lock.passwordField()->height(), 30);

    window_.resize(400, 600);
    // At 400 the preferred width no longer fits, so the margins of 24 decide and the content
    // shrinks to 352.
    EXPECT_TRUE(laidOut(24, 400 - 48));
}

} // namespace
} // namespace quillmar
