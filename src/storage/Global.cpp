/*
 * Gathers process-wide helpers: clipboard and delayed calls that end up on the main thread, crash
 * report settings, and the choice of AI vendor and model for a chat. For that choice
 * resolvedModel() asks resolvedVendor(), which searches the fixed built-in list and then the
 * configured one, with a stored default when the chat names no vendor. Both lists are created on
 * first use and kept, and their entries are shared objects, so callers receive the very vendor
 * held in the list.
 */
#include "storage/Global.h"

#include "platform/core/Dispatch.h"
#include "platform/core/UserDefaults.h"
#include "storage/AIVendorSettings.h"
#include "storage/Settings.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace quillmar {

namespace {

std::shared_ptr<VendorModel> builtInVendor(QString id, QString name, QString host, QString subPath,
                                           QString defaultModel) {
    return std::make_shared<VendorModel>(VendorModel{.id = std::move(id),
                                                     .name = std::move(name),
                                                     .host = std::move(host),
                                                     .subPath = std::move(subPath),
                                                     .defaultModel = std::move(defaultModel),
                                                     .editable = false});
}

// Gives null for an unknown id, which lets resolvedVendor() try its next source; with duplicate
// ids the first entry wins.
std::shared_ptr<VendorModel> vendorWithID(const VendorList& vendors, const QString& id) {
    const auto found = std::ranges::find(vendors, id, &VendorModel::id);
    return found == vendors.end() ? nullptr : *found;
}

// The vendors whose "default_model" option overrides their default model.
bool takesDefaultModelOption(const QString& vendorID) {
    // "ollama" is the one built-in id left out, so its model comes straight from its defaultModel,
    // as it does for configured vendors with other ids.
    static const QStringList ids{
        QStringLiteral("open_ai"),       QStringLiteral("google_ai"),
        QStringLiteral("anthropic_ai"),  QStringLiteral("deepseek_ai"),
        QStringLiteral("openrouter_ai"), QStringLiteral("github_copilot_ai"),
        QStringLiteral("codex_cli"),
    };
    return ids.contains(vendorID);
}

} // namespace

void Global::copyToPasteboard(const QString& text) {
    // The clipboard belongs to the GUI thread. From another thread the function hands itself over
    // with its own copy of text, and passes this test on the second run.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        dispatch::runOnMainThread([text] { copyToPasteboard(text); });
        return;
    }
    // setText leaves plain text as the only content: whatever was there is gone.
    QGuiApplication::clipboard()->setText(text);
}

void Global::runOnMain(double delaySeconds, std::function<void()> operation) {
    // The deadline counts from now, in whole nanoseconds of the delay. A
    // negative or NaN delay is none; a century bounds the conversion.
    constexpr double longestDelaySeconds = 100.0 * 365 * 24 * 3600;
    // NaN fails the comparison and so becomes 0. The upper bound gives about 3.15e18 nanoseconds,
    // below the qint64 limit of about 9.22e18.
    const double seconds = delaySeconds > 0 ? std::min(delaySeconds, longestDelaySeconds) : 0.0;
    const QDeadlineTimer deadline(std::chrono::nanoseconds(static_cast<qint64>(seconds * 1e9)),
                                  Qt::PreciseTimer);
    // The timer has to live on the main thread; it is started there with the
    // time that is left, and precise, so the operation never runs early.
    dispatch::runOnMainThread([deadline, operation = std::move(operation)]() mutable {
        // Rounded up to the timer's milliseconds.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
            std::chrono::nanoseconds(deadline.remainingTimeNSecs()));
        // If a 0.25 s delay reaches the main thread after 0.1 s, 150 ms are left. A deadline
        // already past leaves 0, and the operation then runs from the event loop rather than
        // inside this call.
        QTimer::singleShot(remaining, Qt::PreciseTimer, QCoreApplication::instance(),
                           std::move(operation));
    });
}

void Global::crashReportOptions(CrashReportOptions& options) {
    // No stored address gives an empty name; the other options are fixed.
    options.dataSourceName =
        UserDefaults::standard()->stringForKey(crashReportAddressKey).value_or(QString());
    options.asyncStackTraces = true;
    options.automaticSessionTracking = true;
    options.attachStackTraceToEveryEvent = false;
    options.appHangTracking = false;
}

const VendorList& Global::builtInVendors() {
    // The order matters: resolvedVendor() falls back to the first entry.
    static const VendorList vendors{
        builtInVendor(QStringLiteral("open_ai"), QStringLiteral("OpenAI"),
                      QStringLiteral("https://api.openai.com"), QStringLiteral("/v1"),
                      QStringLiteral("gpt-4o")),
        builtInVendor(QStringLiteral("anthropic_ai"), QStringLiteral("Anthropic"),
                      QStringLiteral("https://api.anthropic.com"), QStringLiteral("/v1"),
                      QStringLiteral("claude-sonnet-4-20250514")),
        builtInVendor(QStringLiteral("google_ai"), QStringLiteral("Google AI"),
                      QStringLiteral("https://generativelanguage.googleapis.com"),
                      QStringLiteral("/v1beta/openai"), QStringLiteral("gemini-2.0-flash")),
        builtInVendor(QStringLiteral("openrouter_ai"), QStringLiteral("OpenRouter"),
                      QStringLiteral("https://openrouter.ai"), QStringLiteral("/api/v1"),
                      QStringLiteral("openai/gpt-4o")),
        builtInVendor(QStringLiteral("deepseek_ai"), QStringLiteral("DeepSeek"),
                      QStringLiteral("https://api.deepseek.com"), QStringLiteral("/v1"),
                      QStringLiteral("deepseek-chat")),
        builtInVendor(QStringLiteral("github_copilot_ai"), QStringLiteral("Github Copilot"),
                      QStringLiteral("https://api.githubcopilot.com"), QString(),
                      QStringLiteral("gpt-4o")),
        builtInVendor(QStringLiteral("codex_cli"), QStringLiteral("Codex CLI"), QString(),
                      QString(), QStringLiteral("gpt-5.5")),
        builtInVendor(QStringLiteral("ollama"), QStringLiteral("Ollama"),
                      QStringLiteral("http://localhost:11434"), QStringLiteral("/v1"),
                      QStringLiteral("llama3.2")),
    };
    return vendors;
}

VendorList& Global::configuredVendors() {
    // Settings is asked only at the first call. Later calls return the same list, so a change made
    // through the reference is what resolvedVendor() sees next.
    static VendorList vendors = Settings::aiVendors();
    return vendors;
}

const QString& Global::chatTitlePrompt() {
    static const QString prompt =
        QStringLiteral("You are a Chat-Title Generator. Read the the user message and return a "
                       "very short, "
                       "descriptive title for the conversation. The fewer words is the better.\n"
                       "The title must be:\n"
                       "- No more than 6 words.\n"
                       "- Use Title Case (Capitalize Major Words).\n"
                       "- Only use alphanumeric characters, no special characters.\n"
                       "- Return ONLY the title text, no extra words.");
    return prompt;
}

std::shared_ptr<VendorModel> Global::resolvedVendor(const ChatVendorSelection& chat) {
    std::optional<QString> id = chat.vendor;
    // An absent default leaves id without a value, and the lookups are skipped; an id that neither
    // list knows also ends at the first built-in vendor.
    if (chat.vendor.isEmpty()) {
        id = UserDefaults::standard()->stringForKey(Settings::Key::defaultVendor);
    }
    if (id) {
        // Built-in vendors come first, so a configured vendor with a built-in
        // id is never chosen.
        if (auto vendor = vendorWithID(builtInVendors(), *id)) {
            return vendor;
        }
        if (auto vendor = vendorWithID(configuredVendors(), *id)) {
            return vendor;
        }
    }
    return builtInVendors().front();
}

QString Global::resolvedModel(const ChatVendorSelection& chat) {
    // The chat's model counts only together with a vendor of its own. With model "x" and no
    // vendor, "x" is ignored and the default vendor decides the model.
    if (!chat.model.isEmpty() && !chat.vendor.isEmpty()) {
        return chat.model;
    }
    const auto vendor = resolvedVendor(chat);
    if (takesDefaultModelOption(vendor->id)) {
        const auto option =
            Settings::defaultVendorOption(vendor->id, QStringLiteral("default_model"));
        // An empty option is treated like a missing one.
        if (option && !option->isEmpty()) {
            return *option;
        }
    }
    return vendor->defaultModel;
}

} // namespace quillmar
