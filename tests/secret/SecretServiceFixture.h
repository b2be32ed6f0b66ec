#pragma once

#include "FakeFprintd.h"
#include "platform/core/UserDefaults.h"
#include "secret/SecretContentService.h"
#include "secret/SecretPasswordMemory.h"
#include "storage/KeychainStore.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

namespace quillmar::test {

// What the Secret Service holds for an account of our service, asked through
// secret-tool as another program would; absent when there is no item.
inline std::optional<QByteArray> secretToolLookup(const QString& account) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("service"),
                QStringLiteral("com.corvantis.Quillmar"), QStringLiteral("account"), account});
    if (!tool.waitForFinished(hangGuardMs) || tool.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "secret-tool did not finish";
        return std::nullopt;
    }
    if (tool.exitCode() != 0) {
        return std::nullopt;
    }
    return tool.readAllStandardOutput();
}

inline std::optional<QByteArray> rememberedPassword(const QString& id) {
    return secretToolLookup(QStringLiteral("secret-content-password:") + id);
}

inline std::optional<QByteArray> rememberedLastUse(const QString& id) {
    return secretToolLookup(QStringLiteral("secret-content-password:last-used:") + id);
}

// Password memory and the operations over the real keyring of the test
// session, a user-defaults file in a temporary folder, a clock the test sets,
// and fingerprint unlock through the fake fprintd (or an absent daemon).
class SecretServiceFixture : public testing::Test {
protected:
    void SetUp() override { KeychainStore(QStringLiteral("secret-content-password:")).clear(); }
    void TearDown() override { KeychainStore(QStringLiteral("secret-content-password:")).clear(); }

    // The fake daemon answers every call, but a busy machine may hold an
    // answer past the two seconds after which the application takes a daemon
    // for hung; one such late answer would leave fingerprint unlock off for
    // the next attempt. The tests here wait for the answer as long as any
    // wait of theirs.
    SecretPasswordMemory memory(bool withBiometrics = true) const {
        const FprintdEndpoint endpoint{QDBusConnection::sessionBus().name(),
                                       withBiometrics
                                           ? QString::fromLatin1(FakeFprintd::serviceName)
                                           : QStringLiteral("net.reactivated.Fprint.Absent"),
                                       test::hangGuardMs};
        SecretPasswordMemory memory(defaults_, FprintdBiometricContext::factory(endpoint),
                                    [now = now_] { return *now; });
        // The daemon is asked in the background: its answer is in before
        // the test goes on.
        if (withBiometrics) {
            EXPECT_TRUE(test::waitUntil(
                [&] { return FprintdBiometricContext(endpoint).canEvaluate().has_value(); }));
        }
        return memory;
    }
    SecretContentService service(bool withBiometrics = true) const {
        return SecretContentService(memory(withBiometrics));
    }

    void setNow(double secondsSince1970) { *now_ = secondsSince1970; }

    TemporaryFolder folder_;
    FakeFprintd fprintd_;
    std::shared_ptr<UserDefaults> defaults_ =
        std::make_shared<UserDefaults>(folder_.filePath("config/defaults.json"));
    std::shared_ptr<double> now_ = std::make_shared<double>(1765564800.0);
};

} // namespace quillmar::test
