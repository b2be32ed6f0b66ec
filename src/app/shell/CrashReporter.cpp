#include "app/shell/CrashReporter.h"

#include "platform/core/ApplicationIdentity.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <array>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace quillmar {

namespace {

constexpr std::array fatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Frames beyond this many are of no help in a report and would only make the
// handler's work longer.
constexpr int maximumFrames = 128;

// Prepared outside the handler, which may not allocate.
char reportPath[4096];
char reportHeader[512];
bool installed = false;

void writeText(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0) {
            return;
        }
        text += written;
        left -= static_cast<size_t>(written);
    }
}

// A decimal number without snprintf, which is not async-signal-safe.
void writeNumber(int fd, int value) {
    char digits[16];
    int length = 0;
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : value;
    do {
        digits[length++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0 && length < 15);
    if (value < 0) {
        digits[length++] = '-';
    }
    char text[17];
    for (int index = 0; index < length; ++index) {
        text[index] = digits[length - 1 - index];
    }
    text[length] = '\0';
    writeText(fd, text);
}

void handleFatalSignal(int signal) {
    const int fd = ::open(reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeText(fd, reportHeader);
        writeText(fd, "Signal: ");
        writeNumber(fd, signal);
        writeText(fd, "\n\n");
        void* frames[maximumFrames];
        const int count = ::backtrace(frames, maximumFrames);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    // The handler was installed to run once (SA_RESETHAND): raising again ends
    // the process the way the signal would have.
    ::raise(signal);
}

bool prepare(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        return false;
    }
    const QByteArray path =
        QFile::encodeName(QDir(folder).filePath(QStringLiteral("crash-%1-%2.txt")
                                                    .arg(QDateTime::currentSecsSinceEpoch())
                                                    .arg(QCoreApplication::applicationPid())));
    const QByteArray header =
        QStringLiteral("%1 %2\nStarted: %3\n")
            .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                 QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
            .toUtf8();
    if (path.size() >= static_cast<qsizetype>(sizeof reportPath) ||
        header.size() >= static_cast<qsizetype>(sizeof reportHeader)) {
        return false;
    }
    std::memcpy(reportPath, path.constData(), path.size() + 1);
    std::memcpy(reportHeader, header.constData(), header.size() + 1);
    return true;
}

} // namespace

QString CrashReporter::reportsFolder() {
    return QDir(ApplicationIdentity::applicationSupportPath()).filePath(QStringLiteral("CrashReports"));
}

bool CrashReporter::install(const QString& folder) {
    if (!prepare(folder)) {
        return false;
    }
    if (installed) {
        return true;
    }
    // The first backtrace loads the unwinder, which must not happen inside
    // the handler.
    void* frame = nullptr;
    ::backtrace(&frame, 1);

    // A stack of its own, so that a stack overflow still gets its report.
    static std::array<char, 64 * 1024> alternateStack;
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = &handleFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (const int signal : fatalSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    installed = true;
    return true;
}

bool CrashReporter::isInstalled() {
    return installed;
}

} // namespace quillmar
