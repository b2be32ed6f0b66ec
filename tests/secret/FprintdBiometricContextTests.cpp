/*
 * Runs the fprintd biometric context against the fake daemon, from the availability check to the
 * end of a scan. Each test sets the fake's state, starts an evaluation or a check, and pumps
 * events with waitUntil until the bus traffic has had its effect. The evaluation's callback writes
 * to the fixture's answer, while the fake's call counters show whether the reader was stopped and
 * released. Conditions that depend on the daemon are polled, because its replies come from another
 * thread over the bus.
 */
#include "FakeFprintd.h"
#include "secret/FprintdBiometricContext.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::FakeFprintd;
using test::waitUntil;

// What the evaluation's callback has delivered so far. The count tells a single answer from a
// repeated one, which the other two fields alone would hide.
struct Answer {
    int count = 0;
    bool success = false;
    std::optional<BiometricError> error;
};

class FprintdBiometricContextTest : public testing::Test {
protected:
    // By default this points at the fake's own service name; another name gives an endpoint that
    // the fake does not serve.
    FprintdEndpoint endpoint(const QString& service = FakeFprintd::serviceName) const {
        return {QDBusConnection::sessionBus().name(), service, test::hangGuardMs};
    }

    // Starts an evaluation and waits until the fake reader scans.
    void startEvaluation(FprintdBiometricContext& context) {
        // A check gives the answer known so far, so the context may not be available until the
        // daemon has replied. Evaluation waits for that.
        ASSERT_TRUE(waitUntil([&] { return context.canEvaluate().has_value(); }));
        context.evaluate(QStringLiteral("Unlock the note"),
                         [this](bool success, std::optional<BiometricError> error) {
                             ++answer_.count;
                             answer_.success = success;
                             answer_.error = error;
                         });
        // The fake counts the start when VerifyStart reaches it, so a status sent after this point
        // falls into a running scan.
        ASSERT_TRUE(waitUntil([&] { return fake_.device().calls().verifyStarts > 0; }));
    }

    FakeFprintd fake_;
    Answer answer_;
};

// The answer a check gives once the daemon's answer is in.
std::expected<void, BiometricError> settledAnswer(const FprintdEndpoint& endpoint,
                                                  std::optional<BiometricError::Code> expected) {
    // Each round asks a new context, so an answer can only settle if it outlives the context that
    // asked for it. With an expected code the loop waits for just that error, passing over an
    // older answer; with none it waits for success.
    waitUntil([&] {
        const auto answer = FprintdBiometricContext(endpoint).canEvaluate();
        return expected ? !answer && answer.error().code() == *expected : answer.has_value();
    });
    return FprintdBiometricContext(endpoint).canEvaluate();
}

TEST_F(FprintdBiometricContextTest, AvailableOnlyWithADeviceAndEnrolledFinger) {
    EXPECT_TRUE(settledAnswer(endpoint(), std::nullopt));

    // The device is still there, so the error has to come from the empty finger list.
    fake_.device().setEnrolledFingers({});
    EXPECT_EQ(settledAnswer(endpoint(), BiometricError::Code::biometryNotEnrolled).error(),
              BiometricError::Code::biometryNotEnrolled);

    // The finger list is still empty here. The missing device has to win over it, since the
    // expected code changes.
    fake_.manager().setHasDevice(false);
    EXPECT_EQ(settledAnswer(endpoint(), BiometricError::Code::biometryNotAvailable).error(),
              BiometricError::Code::biometryNotAvailable);

    FprintdEndpoint missing = endpoint(QStringLiteral("net.reactivated.Fprint.Missing"));
    // No polling here: the very first check for a service nobody offers must already say that
    // biometry is not available.
    EXPECT_EQ(FprintdBiometricContext(missing).canEvaluate().error(),
              BiometricError::Code::biometryNotAvailable);
}

// A daemon that hangs never holds the caller up: a check gives the last
// answer at once, and the daemon's answer counts once it comes.
TEST_F(FprintdBiometricContextTest, AHangingDaemonHoldsNoCheckUp) {
    FprintdEndpoint patient = endpoint();
    // Ten minutes, or 600,000 ms, so that the call left hanging below does not run into its
    // timeout while the fake is paused.
    patient.callTimeoutMs = 10 * 60 * 1000;
    fake_.device().setEnrolledFingers({});
    EXPECT_FALSE(settledAnswer(patient, BiometricError::Code::biometryNotEnrolled));
    // The fake's state changes before the pause, so the old answer expected next can only be the
    // remembered one.
    fake_.device().setEnrolledFingers({QStringLiteral("left-thumb")});
    fake_.pause();
    EXPECT_EQ(FprintdBiometricContext(patient).canEvaluate().error(),
              BiometricError::Code::biometryNotEnrolled);
    fake_.resume();
    EXPECT_TRUE(settledAnswer(patient, std::nullopt));
}

TEST_F(FprintdBiometricContextTest, MatchingFingerSucceedsAfterRetryHints) {
    FprintdBiometricContext context(endpoint());
    startEvaluation(context);
    // A status with done set to false is a hint to try again. It must not answer the evaluation,
    // or the success below would not be the first and only result.
    fake_.sendVerifyStatus(QStringLiteral("verify-retry-scan"), false);
    fake_.sendVerifyStatus(QStringLiteral("verify-match"), true);
    ASSERT_TRUE(waitUntil([&] { return answer_.count > 0; }));
    EXPECT_TRUE(answer_.success);
    EXPECT_FALSE(answer_.error);
    // The reader is released over the bus, possibly after the callback has run, so this is polled.
    // Once the release is seen, the stop count can be read without waiting.
    EXPECT_TRUE(waitUntil([&] { return !fake_.device().calls().claimed; }));
    EXPECT_EQ(fake_.device().calls().verifyStops, 1);
}

// The scan's end can come in before the answer to VerifyStart.
TEST_F(FprintdBiometricContextTest, AFingerAlreadyOnTheSensorMatchesAtOnce) {
    // Set before the evaluation, so that VerifyStart itself sends the match.
    fake_.device().setFingerOnSensor(true);
    FprintdBiometricContext context(endpoint());
    startEvaluation(context);
    ASSERT_TRUE(waitUntil([&] { return answer_.count > 0; }));
    EXPECT_TRUE(answer_.success);
    EXPECT_TRUE(waitUntil([&] { return !fake_.device().calls().claimed; }));
    // A scan that ended before its start was answered still has to be stopped once.
    EXPECT_EQ(fake_.device().calls().verifyStops, 1);
}

TEST_F(FprintdBiometricContextTest, OtherFingerFailsAuthentication) {
    FprintdBiometricContext context(endpoint());
    startEvaluation(context);
    fake_.sendVerifyStatus(QStringLiteral("verify-no-match"), true);
    ASSERT_TRUE(waitUntil([&] { return answer_.count > 0; }));
    EXPECT_FALSE(answer_.success);
    // The scan worked but the finger did not match, which has its own code, apart from cancelling
    // or a missing reader.
    EXPECT_EQ(answer_.error, BiometricError::Code::authenticationFailed);
}

TEST_F(FprintdBiometricContextTest, InvalidatingEndsTheScanOnceAsCancelled) {
    FprintdBiometricContext context(endpoint());
    startEvaluation(context);
    context.invalidate();
    // Checked without waiting: invalidate has to deliver the cancellation before it returns.
    EXPECT_EQ(answer_.count, 1);
    EXPECT_EQ(answer_.error, BiometricError::Code::appCancel);
    ASSERT_TRUE(waitUntil([&] { return !fake_.device().calls().claimed; }));

    // A late answer of the reader reaches nobody. The daemon's answer to a
    // call made after it comes after it on the bus, and is handed over after it.
    fake_.sendVerifyStatus(QStringLiteral("verify-match"), true);
    QDBusMessage later = QDBusMessage::createMethodCall(
        FakeFprintd::serviceName, FakeFprintd::devicePath,
        QStringLiteral("net.reactivated.Fprint.Device"), QStringLiteral("ListEnrolledFingers"));
    // The slot takes a user name, so the call needs one string argument to match its signature.
    // The fake ignores the value.
    later << QString();
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(later));
    bool answered = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&] { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    // Still one, so the late match was dropped. An invalidated context also stays unusable, as the
    // next check shows.
    EXPECT_EQ(answer_.count, 1);
    EXPECT_EQ(context.canEvaluate().error(), BiometricError::Code::invalidContext);
}

} // namespace
} // namespace quillmar
