#pragma once

#include <QString>
#include <functional>

namespace quillmar {

// The options the shell's crash reporter starts with.
struct CrashReportOptions {
    // Where reports go; empty keeps the reporter off.
    QString dataSourceName;
    bool asyncStackTraces = false;
    bool automaticSessionTracking = false;
    bool attachStackTraceToEveryEvent = false;
    bool appHangTracking = false;
};

// Small application-wide helpers and process-wide values. Never instantiated.
class Global {
public:
    Global() = delete;

    // The name under which a change of the desktop's light or dark appearance
    // is announced.
    static inline const QString interfaceThemeChangedNotification =
        QStringLiteral("AppleInterfaceThemeChangedNotification");

    // The user-defaults key of the crash-report address.
    static inline const QString crashReportAddressKey = QStringLiteral("crash_report_address");

    // Replaces the clipboard's content with text as plain text. The clipboard
    // is only touched on the main thread: called elsewhere, the copy is queued
    // there and this returns at once.
    static void copyToPasteboard(const QString& text);

    // Runs operation on the main thread once delaySeconds have passed; also a
    // delay of 0 runs it later, after the main thread's current work.
    static void runOnMain(double delaySeconds, std::function<void()> operation);

    // Fills the crash reporter's options. The address comes from the user
    // defaults and is empty unless the user set one.
    static void crashReportOptions(CrashReportOptions& options);
};

} // namespace quillmar
