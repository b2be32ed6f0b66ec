#include <QCoreApplication>
#include <QProcess>
#include <QSemaphore>
#include <cstdlib>
#include <gtest/gtest.h>
#include <openssl/rand.h>
#include <thread>

namespace quillmar {
namespace {

constexpr char childMarker[] = "QUILLMAR_OPENSSL_EXIT_CHILD";

// A thread that used OpenSSL, held until the process exits.
QSemaphore threadMayEnd;
std::thread openSslUser;

// Registered before OpenSSL is first used, so it runs after every exit handler
// that OpenSSL registers then.
void endOpenSslUser() {
    threadMayEnd.release();
    openSslUser.join();
}

// Qt's threads are detached, so a thread that used OpenSSL (a network thread,
// a pool thread that derived a key) may still be ending, and freeing its
// per-thread OpenSSL state, while the process exits. The child, this program
// running only this case, ends such a thread during its exit. Were OpenSSL's
// own exit clean-up to run first, the thread's state would never be freed (the
// sanitizers' build reports the leak), and a thread ending during the
// clean-up would free it twice.
TEST(OpenSslCleanup, AThreadThatEndsDuringTheExitFreesItsOpenSslState) {
    if (qEnvironmentVariableIsSet(childMarker)) {
        ASSERT_EQ(std::atexit(endOpenSslUser), 0);
        QSemaphore used;
        openSslUser = std::thread([&used] {
            unsigned char bytes[16];
            EXPECT_EQ(RAND_bytes(bytes, sizeof bytes), 1);
            used.release();
            threadMayEnd.acquire();
        });
        used.acquire();
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childMarker), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=OpenSslCleanup.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

} // namespace
} // namespace quillmar
