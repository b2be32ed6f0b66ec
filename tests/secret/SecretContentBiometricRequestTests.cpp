/*
 * Checks unlocking a secret note by fingerprint, from the request to its one completion. SetUp
 * writes a note and turns it into secret content; a test then starts a request with either the
 * fake reader's context or one it answers by hand. Completions are counted, and their closure is
 * watched through a weak pointer. Once that pointer expires no second completion can come, which
 * is when settle checks that there was exactly one.
 */
#include "SecretServiceFixture.h"
#include "secret/SecretContentBiometricRequest.h"

#include <QCoreApplication>
#include <QThread>
#include <memory>
#include <utility>

namespace quillmar {
namespace {

using test::waitUntil;

const QString fallbackPassword = QStringLiteral("fingerprint fallback");

// A context whose answer the test gives by hand, at any time, as the system
// may answer after the request was cancelled.
class ManualBiometricContext : public BiometricContext {
public:
    // The reply goes to a variable of the test, which has to outlive this context. That lets the
    // test answer even after the request has dropped the context.
    explicit ManualBiometricContext(Reply* reply)
        : reply_(reply) {}
    std::expected<void, BiometricError> canEvaluate() override { return {}; }
    void evaluate(const QString&, Reply reply) override { *reply_ = std::move(reply); }
    // Does nothing on purpose: the reply stays callable after a cancel, so the request itself has
    // to ignore it.
    void invalidate() override {}

private:
    Reply* reply_;
};

struct Completions {
    int count = 0;
    // Starts true and is combined with every call, so a single completion on another thread leaves
    // it false for good.
    bool onMainThread = true;
    std::optional<SecretContentBiometricRequest::Result> last;
};

class SecretContentBiometricRequestTest : public test::SecretServiceFixture {
protected:
    void SetUp() override {
        // The base fixture comes first, since the folder and the service are used right after it.
        SecretServiceFixture::SetUp();
        path_ = folder_.write(QStringLiteral("note.md"), "# secret");
        // The metadata's id is the key under which the tests look up or remove the remembered
        // password.
        metadata_ = service().enableSecretContent(path_, fallbackPassword).value();
    }

    std::unique_ptr<BiometricContext> fingerprintContext() const { return memory().biometrics()(); }

    std::shared_ptr<SecretContentBiometricRequest>
    unlock(std::unique_ptr<BiometricContext> context) {
        return SecretContentBiometricRequest::unlockWithBiometrics(
            memory(), path_, QStringLiteral("Unlock “note”"), std::move(context),
            tracked([this](SecretContentBiometricRequest::Result result) {
                ++completions_.count;
                completions_.onMainThread &=
                    QThread::currentThread() == QCoreApplication::instance()->thread();
                completions_.last = std::move(result);
            }));
    }

    // The completion, whose release by the request (and its reader) the
    // test can see: once it is gone, it can run no more.
    SecretContentBiometricRequest::Completion
    tracked(SecretContentBiometricRequest::Completion completion) {
        // The closure holds the only lasting share of this value, as the local one ends on return.
        // The weak pointer therefore expires when the last copy of the closure is destroyed.
        auto held = std::make_shared<const bool>(true);
        completionHeld_ = held;
        return [held, completion = std::move(completion)](
                   SecretContentBiometricRequest::Result result) { completion(std::move(result)); };
    }

    bool scanning() {
        return waitUntil([&] { return fprintd_.device().calls().verifying; });
    }
    // Waits until the completion is let go of, then sees it ran once.
    void settle() {
        // Waiting for the count to reach one would miss a second call that comes later. Waiting
        // for the closure to go rules that out.
        ASSERT_TRUE(waitUntil([&] { return completionHeld_.expired(); }));
        EXPECT_EQ(completions_.count, 1);
        EXPECT_TRUE(completions_.onMainThread);
    }

    QString path_;
    SecretContentMetadata metadata_;
    Completions completions_;
    std::weak_ptr<const bool> completionHeld_;
};

TEST_F(SecretContentBiometricRequestTest, UnlocksWithAMatchingFingerprint) {
    // Moves the clock on by an hour, so that a use date noted during SetUp could not pass for the
    // one this unlock has to record.
    setNow(*now_ + 3600);
    auto request = unlock(fingerprintContext());
    ASSERT_TRUE(scanning());
    fprintd_.sendVerifyStatus(QStringLiteral("verify-match"), true);
    settle();
    EXPECT_EQ(completions_.last, fallbackPassword);
    EXPECT_EQ(memory().lastUseDate(metadata_.id), *now_);
}

TEST_F(SecretContentBiometricRequestTest, OtherFingerFailsTheUnlock) {
    auto request = unlock(fingerprintContext());
    ASSERT_TRUE(scanning());
    fprintd_.sendVerifyStatus(QStringLiteral("verify-no-match"), true);
    settle();
    ASSERT_FALSE(*completions_.last);
    EXPECT_EQ(completions_.last->error(),
              BiometricUnlockError(BiometricError::Code::authenticationFailed));
    // A finger that does not match is a failure to report, not something the user chose to break
    // off.
    EXPECT_FALSE(isUserCancellation(completions_.last->error()));
}

TEST_F(SecretContentBiometricRequestTest, CancelledRequestWithLateAnswerCompletesOnceAsCancelled) {
    BiometricContext::Reply reply;
    auto request = unlock(std::make_unique<ManualBiometricContext>(&reply));
    ASSERT_TRUE(reply);
    request->cancel();
    // Taking the reply out of the variable destroys it after the call. Left in place, it could
    // keep the completion alive and settle would wait in vain.
    std::exchange(reply, nullptr)(true, std::nullopt);
    settle();
    ASSERT_FALSE(*completions_.last);
    EXPECT_EQ(completions_.last->error(), BiometricUnlockError(BiometricError::Code::appCancel));
    EXPECT_TRUE(isUserCancellation(completions_.last->error()));
}

TEST_F(SecretContentBiometricRequestTest, CancellingStopsTheReaderAndIgnoresItsLateMatch) {
    auto request = unlock(fingerprintContext());
    ASSERT_TRUE(scanning());
    request->cancel();
    // Sent after the cancel, so a match that reaches the request now must not turn the cancelled
    // result into a password.
    fprintd_.sendVerifyStatus(QStringLiteral("verify-match"), true);
    settle();
    EXPECT_EQ(completions_.last->error(), BiometricUnlockError(BiometricError::Code::appCancel));
    // Release travels over the bus, so it can reach the fake after the completion is gone.
    EXPECT_TRUE(waitUntil([&] { return !fprintd_.device().calls().claimed; }));
}

TEST_F(SecretContentBiometricRequestTest, FileSavedDuringTheUnlockFailsIt) {
    auto request = unlock(fingerprintContext());
    ASSERT_TRUE(scanning());
    // Saved with the same password, so the failure below comes from the change of the file and not
    // from a password that no longer fits.
    ASSERT_TRUE(
        service().writeContent(QStringLiteral("# saved meanwhile"), path_, fallbackPassword));
    fprintd_.sendVerifyStatus(QStringLiteral("verify-match"), true);
    settle();
    EXPECT_EQ(describe(completions_.last->error()), "Secret content metadata is missing.");
}

TEST_F(SecretContentBiometricRequestTest, FailsLaterWithoutARememberedPassword) {
    // With no password to hand out a scan would be pointless, so the request has to fail before it
    // claims the reader, as the claim count of zero shows.
    memory().removeStoredPassword(metadata_.id);
    auto request = unlock(fingerprintContext());
    EXPECT_EQ(completions_.count, 0) << "the completion runs later, never inside the call";
    settle();
    EXPECT_EQ(completions_.last->error(),
              BiometricUnlockError(SecretContentError::Code::biometricPasswordUnavailable));
    EXPECT_EQ(fprintd_.device().calls().claims, 0);
}

TEST_F(SecretContentBiometricRequestTest, CompletionMayCancelItsOwnRequest) {
    BiometricContext::Reply reply;
    // Declared apart from the helper because the completion captures it by reference. That works
    // since the completion runs only after the reply below, when the variable has been assigned.
    std::shared_ptr<SecretContentBiometricRequest> request =
        SecretContentBiometricRequest::unlockWithBiometrics(
            memory(), path_, QString(), std::make_unique<ManualBiometricContext>(&reply),
            tracked([&](SecretContentBiometricRequest::Result result) {
                ++completions_.count;
                completions_.last = std::move(result);
                // Cancelling from within the completion must neither run it again nor replace the
                // password already delivered.
                request->cancel();
            }));
    std::exchange(reply, nullptr)(true, std::nullopt);
    settle();
    EXPECT_EQ(completions_.last, fallbackPassword);
}

} // namespace
} // namespace quillmar
