#pragma once

#include <QString>
#include <QUrl>

namespace quillmar {

// Writes a report file when the process dies of a fatal signal (a crash, an
// abort): the application and its version, the signal and the stack of the
// thread that failed, as symbol lines. Nothing else of the process goes in,
// so no note text or secret can end up in a report. The files wait in the
// reports folder until CrashReportUploader sends them at a later start.
//
// The handler runs on a stack of its own (so a stack overflow of the main
// thread is reported too),
// does only async-signal-safe work into buffers prepared by install(), then
// lets the signal end the process as it would have without it.
class CrashReporter {
public:
    // The folder of reports, "CrashReports" in the application-support folder.
    static QString reportsFolder();

    // Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT,
    // writing into folder (created when missing). Later calls only change the
    // folder. False when the folder cannot be made; nothing is installed then.
    static bool install(const QString& folder = reportsFolder());
    static bool isInstalled();
};

} // namespace quillmar
