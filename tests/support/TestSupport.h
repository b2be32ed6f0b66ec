#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <chrono>
#include <functional>

namespace quillmar::test {

// A folder that exists for one test and is removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder();
    QString path() const { return directory_.path(); }
    // Absolute path of a name inside the folder.
    QString filePath(const QString& name) const { return directory_.filePath(name); }
    // Writes bytes to a path inside the folder, creating parent folders.
    QString write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir directory_;
};

// How long a wait goes on before the test counts as hung. It only guards
// against hangs: far beyond what any awaited work takes on a machine busy with
// other builds and tests, and no passing test is slowed by it, as a wait ends
// as soon as its condition holds. A wait never uses a time limit to decide
// what the test checks.
inline constexpr int hangGuardMs = 180'000;

// Runs the event loop until the condition holds or the hang guard passes;
// returns whether the condition held. Used instead of sleeping. The loop
// sleeps between events, so the work the test waits for (on other threads or
// in other processes) has the processor to itself.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = hangGuardMs);
// Runs the event loop until it has turned once: what was queued before the
// call has run.
bool waitForNextTurn();
// Runs the event loop until a timer of this length, started now, has fired,
// and once more. The timers of a thread fire in the order they fall due, so
// every timer due no later (a poll, a retry, a deferred action of the code
// under test) has fired and done its work by then, however late a busy
// machine runs them. Shows that such a timer did nothing.
bool waitForTimersDueWithin(std::chrono::milliseconds delay);

// The bytes this process (io "/proc/self/io") or the calling thread
// ("/proc/thread-self/io") has read through system calls so far; -1 when
// unknown.
qint64 bytesRead(const char* io);
// The bytes the process or the calling thread has taken in so far: those it
// read through system calls (as bytesRead() counts them) and the pages it
// touched, where a file mapped into memory and decoded shows as well.
enum class IoScope { process, thread };
qint64 bytesTakenIn(IoScope scope);

// Runs the event loop until no save's temporary file (".<name>.write-<hex>")
// is left in folder: every save there has put its text in place and removed
// the version it displaced, or kept it as a conflict copy, which a save whose
// caller knows the bytes it last saw does in the background after it returned.
bool waitForSavesToSettle(const QString& folder);

// What the process writes to standard output (the Logger's lines) while the
// capture lives, readable at any moment, so a test can wait for a line.
class StandardOutputCapture {
public:
    StandardOutputCapture();
    ~StandardOutputCapture();
    StandardOutputCapture(const StandardOutputCapture&) = delete;
    StandardOutputCapture& operator=(const StandardOutputCapture&) = delete;

    QByteArray text() const;

private:
    QTemporaryFile file_;
    int savedDescriptor_ = -1;
};

// Path of a file beside the sources of the running test program.
#ifdef QUILLMAR_TEST_DATA_DIR
inline QString testDataPath(const QString& relativePath) {
    return QStringLiteral(QUILLMAR_TEST_DATA_DIR "/") + relativePath;
}
#endif

} // namespace quillmar::test
