/*
 * Gathers what the app needs from the Codex program outside a chat turn by running it as a
 * short-lived command and turning its output into model lists, options, status or plain text. Each
 * asynchronous method queues a job that resolves the executable, runs it through runCommand() and
 * hands the result to deliver(), which moves it to the main thread. When resolution fails, the job
 * answers from built-in data or executableNotFoundMessage() instead, so the caller's completion is
 * still called. Jobs capture the service by plain pointer, so it has to outlive the work it has
 * queued.
 */
#include "agents/CodexCLIService.h"

#include "agents/LoginShell.h"
#include "platform/core/Dispatch.h"
#include "storage/Settings.h"

#include <QCoreApplication>

namespace quillmar {

namespace {

const QString vendorID = QStringLiteral("codex_cli");
const QString pathKey = QStringLiteral("cli_path");

// The interactive sign-in waits for the user; "login status" does not.
bool isInteractiveLogin(const QStringList& arguments) {
    // QStringList::value() gives an empty string past the end, so short lists need no length
    // check: {"login"} is interactive, while {"login", "status"}, {"logout"} and {} are not.
    return arguments.value(0) == u"login" && arguments.value(1) != u"status";
}

// The closure owns the value, and the completion sees it by reference only for the length of the
// call. The completion is called without a check, so it must not be empty.
template <typename Value> void deliver(std::function<void(const Value&)> completion, Value value) {
    dispatch::runOnMainThread(
        [completion = std::move(completion), value = std::move(value)] { completion(value); });
}

} // namespace

// A null resolver is replaced here, which lets resolve() and executableResolver() dereference
// resolver_ unchecked.
CodexCLIService::CodexCLIService(std::shared_ptr<CodexCLIExecutableResolver> resolver,
                                 CodexCLITimeouts timeouts)
    : resolver_(resolver ? std::move(resolver) : std::make_shared<CodexCLIExecutableResolver>())
    , timeouts_(timeouts)
    , queue_(
          std::make_shared<dispatch::SerialQueue>(QStringLiteral("com.quillmar.codex-cli-serial")))
    , loginQueue_(
          std::make_shared<dispatch::SerialQueue>(QStringLiteral("com.quillmar.codex-cli-login"))) {
}

CodexCLIService::~CodexCLIService() = default;

// Built on the first call; C++ makes that initialization happen once even when several threads
// arrive together.
CodexCLIService& CodexCLIService::shared() {
    static CodexCLIService service;
    return service;
}

QString CodexCLIService::configuredPath() {
    return Settings::defaultVendorOption(vendorID, pathKey).value_or(QString());
}

// The configured path is read anew for each call, so a path saved in settings counts from the next
// job on without a restart.
std::optional<CodexCLIResolution> CodexCLIService::resolve(bool refreshShell) {
    return resolver_->resolve(configuredPath(), refreshShell);
}

// Blocks the calling thread until the command ends or its time is up, so call it from a queue.
// With the default timeouts {"login"} gets 600000 ms and {"login", "status"} 30000 ms.
CodexCLICommandResult CodexCLIService::runCommand(const CodexCLIResolution& resolution,
                                                  const QStringList& arguments) const {
    const auto timeout =
        isInteractiveLogin(arguments)
            ? std::chrono::duration_cast<std::chrono::milliseconds>(timeouts_.login)
            : timeouts_.command;
    return runCodexCLICommand(resolution.executable, resolution.environment, arguments, timeout);
}

QString CodexCLIService::executableNotFoundMessage() {
    return configuredPath().isEmpty()
               //: AI chat error
               ? QCoreApplication::translate("CodexCLIService",
                                             "Codex CLI not found. Set its path in AI settings.")
               //: AI chat error
               : QCoreApplication::translate(
                     "CodexCLIService",
                     "Invalid Codex CLI path. Choose an executable file in AI settings.");
}

void CodexCLIService::saveCLIPath(const QString& path) {
    Settings::setDefaultVendorOption(vendorID, pathKey, LoginShell::expandTilde(path.trimmed()));
}

void CodexCLIService::schedule(std::function<void()> work) {
    queue_->async(std::move(work));
}

void CodexCLIService::fetchModelIDs(const QString& selected,
                                    std::function<void(const QStringList&)> completion) {
    schedule([this, selected, completion = std::move(completion)]() mutable {
        // False skips the repeated login-shell lookup that fetchStatus() asks for.
        const auto resolution = resolve(false);
        // The command's outcome is not examined: whatever it printed goes to the parser, which
        // falls back to the built-in ids when the text is no catalogue.
        deliver(std::move(completion),
                resolution ? CodexCLIModelOptions::modelIDsFromCatalogue(
                                 runCommand(*resolution,
                                            {QStringLiteral("debug"), QStringLiteral("models")})
                                     .standardOutput,
                                 selected)
                           : CodexCLIModelOptions::modelIDsAddingSelected(
                                 CodexCLIModelOptions::fallbackModelIDs, selected));
    });
}

void CodexCLIService::fetchModelOptions(
    const QString& model, std::function<void(const CodexCLIModelOptions&)> completion) {
    schedule([this, model, completion = std::move(completion)]() mutable {
        const auto resolution = resolve(false);
        deliver(std::move(completion),
                resolution ? CodexCLIModelOptions::options(
                                 runCommand(*resolution,
                                            {QStringLiteral("debug"), QStringLiteral("models")})
                                     .standardOutput,
                                 model)
                           : CodexCLIModelOptions::builtInOptions(model));
    });
}

void CodexCLIService::fetchStatus(std::function<void(const CodexCLIStatus&)> completion) {
    schedule([this, completion = std::move(completion)]() mutable {
        CodexCLIStatus status;
        if (const auto resolution = resolve(true)) {
            status.executablePath = resolution->executable;
            status.version = runCommand(*resolution, {QStringLiteral("--version")}).standardOutput;
            // Takes the combined output field rather than standardOutput, which the version above
            // uses. An empty answer is shown as "Not logged in".
            status.statusText =
                runCommand(*resolution, {QStringLiteral("login"), QStringLiteral("status")}).output;
            if (status.statusText.isEmpty()) {
                //: Settings > AI vendor > Codex CLI status
                status.statusText = QCoreApplication::translate("CodexCLIService", "Not logged in");
            }
        } else {
            status.statusText = executableNotFoundMessage();
        }
        deliver(std::move(completion), std::move(status));
    });
}

void CodexCLIService::run(const QStringList& arguments,
                          std::function<void(const QString&)> completion) {
    const auto work = [this, arguments, completion = std::move(completion)]() mutable {
        const auto resolution = resolve(false);
        deliver(std::move(completion), resolution ? runCommand(*resolution, arguments).output
                                                  : executableNotFoundMessage());
    };
    // An unfinished sign-in can hold its queue for minutes, so status and model jobs must not wait
    // behind it. As a result resolver_ can be used from both queues at the same time.
    if (isInteractiveLogin(arguments)) {
        loginQueue_->async(work);
    } else {
        schedule(work);
    }
}

} // namespace quillmar
