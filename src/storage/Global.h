#pragma once

#include "storage/VendorModel.h"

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

// The vendor and model a chat names; either may be empty.
struct ChatVendorSelection {
    QString vendor;
    QString model;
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

    // The eight built-in vendors, created once; "open_ai" comes first and is
    // the fallback vendor.
    static const VendorList& builtInVendors();
    // The vendors the user configured: the process's one in-memory list, read
    // from "ai_vendors" on first use. The vendor settings pages edit it and
    // save it with Settings::saveAIVendors(). Main thread only.
    static VendorList& configuredVendors();
    // The instruction sent when a vendor is asked for a chat title.
    static const QString& chatTitlePrompt();

    // The chat's vendor, else the "default_vendor" user default, looked up in
    // the built-in vendors first, then the configured ones; no id or no match
    // gives "open_ai".
    static std::shared_ptr<VendorModel> resolvedVendor(const ChatVendorSelection& chat);
    // The chat's model when the chat names both vendor and model; else the
    // "default_model" vendor option of the resolved vendor (for the built-in
    // hosted vendors and "codex_cli" only); else its default model.
    static QString resolvedModel(const ChatVendorSelection& chat);
};

} // namespace quillmar
