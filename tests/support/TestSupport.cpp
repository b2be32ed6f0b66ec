/*
 * Gives tests files of their own, counts of bytes taken in, waits that keep the event loop
 * running, and a capture of standard output. The waits all come down to waitUntil(), which tests a
 * condition between turns of the loop; the others hand it a flag set by a timer or a queued call,
 * or a look into a folder.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace quillmar::test {

namespace {

constexpr int pollIntervalMs = 5;

} // namespace

TemporaryFolder::TemporaryFolder()
    : directory_(QDir::tempPath() + "/quillmar-test-XXXXXX") {}

QString TemporaryFolder::write(const QString& name, const QByteArray& bytes) const {
    const QString path = filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write test file %s", qPrintable(path));
    }
    return path;
}

QByteArray TemporaryFolder::read(const QString& name) const {
    QFile file(filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

qint64 bytesRead(const char* io) {
    QFile file(QString::fromLatin1(io));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("rchar:")) {
            // Skips the six characters of the label: "rchar: 1234" gives 1234.
            return line.mid(6).trimmed().toLongLong();
        }
    }
    return -1;
}

qint64 bytesTakenIn(IoScope scope) {
    const bool process = scope == IoScope::process;
    rusage usage{};
    ::getrusage(process ? RUSAGE_SELF : RUSAGE_THREAD, &usage);
    return bytesRead(process ? "/proc/self/io" : "/proc/thread-self/io") +
           usage.ru_minflt * ::sysconf(_SC_PAGESIZE);
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the loop now and then for conditions no event of this thread
    // announces: a file another process writes, a value another thread sets.
    QTimer poll;
    // Without this timer the wait for more events could block past the deadline when nothing else
    // happens.
    poll.start(pollIntervalMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool waitForTimersDueWithin(std::chrono::milliseconds delay) {
    // Shared with the callback, which may still run after a wait that timed out has returned.
    auto fired = std::make_shared<bool>(false);
    QTimer::singleShot(delay, Qt::PreciseTimer, QCoreApplication::instance(),
                       [fired] { *fired = true; });
    return waitUntil([fired] { return *fired; }) && waitForNextTurn();
}

bool waitForSavesToSettle(const QString& folder) {
    // The names begin with a dot, so the listing has to ask for hidden files or it would find
    // none.
    return waitUntil([&] {
        return QDir(folder)
            .entryList({QStringLiteral(".*.write-*")}, QDir::Files | QDir::Hidden | QDir::System)
            .isEmpty();
    });
}

StandardOutputCapture::StandardOutputCapture() {
    // Text buffered before the capture belongs to the old output, so it goes out before the
    // descriptor changes.
    std::fflush(stdout);
    if (!file_.open()) {
        qFatal("cannot make a file for standard output");
    }
    savedDescriptor_ = ::dup(STDOUT_FILENO);
    ::dup2(file_.handle(), STDOUT_FILENO);
}

StandardOutputCapture::~StandardOutputCapture() {
    // Pushes the last buffered text into the file before the saved descriptor takes its place
    // again.
    std::fflush(stdout);
    ::dup2(savedDescriptor_, STDOUT_FILENO);
    ::close(savedDescriptor_);
}

QByteArray StandardOutputCapture::text() const {
    std::fflush(stdout);
    // Opens the file a second time by name, as reading through file_ would move the offset that
    // standard output writes at.
    QFile written(file_.fileName());
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

bool waitForNextTurn() {
    auto turned = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [turned] { *turned = true; }, Qt::QueuedConnection);
    return waitUntil([turned] { return *turned; });
}

} // namespace quillmar::test
