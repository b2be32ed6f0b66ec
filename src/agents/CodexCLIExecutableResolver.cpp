/*
 * Picks the first usable program from an ordered list of candidates and builds the environment to
 * start it with. resolve takes a configured path as the sole candidate; otherwise it tries
 * application bundles, then the login shell's answer, then each absolute folder of the combined
 * search path. The shell's answer is the only state that changes after construction, and a mutex
 * guards it. Candidates are gathered without checking that they exist, apart from the shell's own;
 * resolve tests each in turn just before use.
 */
#include "agents/CodexCLIExecutableResolver.h"

#include "agents/JSONValue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace quillmar {

namespace {

// Searched after the shell's PATH and ours, where installers put programs.
constexpr QLatin1StringView fixedSearchPath{
    "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"};

QMap<QString, QString> processEnvironment() {
    QMap<QString, QString> environment;
    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    for (const QString& key : inherited.keys()) {
        environment.insert(key, inherited.value(key));
    }
    return environment;
}

bool isDirectory(const QString& path) {
    return QFileInfo(path).isDir();
}

} // namespace

// value_or evaluates its argument even when the option is set, so the process environment is read
// and LoginShell::user() is called in every construction.
CodexCLIExecutableResolver::CodexCLIExecutableResolver(CodexCLIResolverOptions options)
    : environment_(options.environment.value_or(processEnvironment()))
    , bundledPaths_(std::move(options.bundledPaths))
    , appBundles_(std::move(options.appBundles))
    , shell_(options.shell.value_or(LoginShell::user()))
    , shellTimeout_(options.shellTimeout) {}

std::optional<CodexCLIResolution> CodexCLIExecutableResolver::resolve(const QString& configuredPath,
                                                                      bool refreshShell) {
    const QString configured = LoginShell::expandTilde(configuredPath.trimmed());
    // An unusable configured path ends the search here, before any shell is started, so the caller
    // gets no result rather than a different program.
    if (!configured.isEmpty() && !isExecutableFile(configured)) {
        return std::nullopt;
    }
    // The lookup is needed for a configured program too, because its PATH goes into the child's
    // environment.
    ShellLookup shell;
    {
        // The lock is held while the shell runs, so a second caller waits and reuses the answer
        // instead of starting another shell. An empty answer is cached as well and stays until
        // refreshShell is set.
        const std::lock_guard lock(lock_);
        if (refreshShell || !cachedShell_) {
            cachedShell_ = lookUpInLoginShell();
        }
        shell = *cachedShell_;
    }

    QStringList searchParts;
    for (const QString& part :
         {shell.path, environment_.value(QStringLiteral("PATH")), QString(fixedSearchPath)}) {
        // An empty part would leave an empty entry in the joined PATH, which Unix systems read as
        // the current folder.
        if (!part.isEmpty()) {
            searchParts.append(part);
        }
    }
    const QString searchPath = searchParts.join(u':');

    QList<Candidate> candidates;
    if (!configured.isEmpty()) {
        candidates.append({configured, std::nullopt});
    } else {
        candidates = applicationCandidates();
        if (shell.codexPath) {
            candidates.append({*shell.codexPath, std::nullopt});
        }
        for (const QString& directory : searchPath.split(u':')) {
            // Relative and empty entries are skipped: "/a:.:/b" gives only "/a/codex" and
            // "/b/codex".
            if (directory.startsWith(u'/')) {
                candidates.append({directory + QStringLiteral("/codex"), std::nullopt});
            }
        }
    }
    for (const Candidate& candidate : std::as_const(candidates)) {
        if (!isExecutableFile(candidate.path)) {
            continue;
        }
        // For "/x/bin/codex" with an existing tool folder "/x/tools", PATH becomes
        // "/x/bin:/x/tools:" followed by searchPath. The insert below replaces the PATH of the
        // base environment in this copy only.
        QStringList path{QFileInfo(candidate.path).path()};
        if (candidate.toolDirectory && isDirectory(*candidate.toolDirectory)) {
            path.append(*candidate.toolDirectory);
        }
        path.append(searchPath);
        CodexCLIResolution resolution{candidate.path, environment_};
        resolution.environment.insert(QStringLiteral("PATH"), path.join(u':'));
        return resolution;
    }
    return std::nullopt;
}

CodexCLIExecutableResolver::ShellLookup CodexCLIExecutableResolver::lookUpInLoginShell() const {
    // NUL markers fence the two answers off from whatever the start-up files
    // print. Only shell built-ins run, so a PATH without /usr/bin still answers.
    const QString output =
        shell_.run(QStringLiteral("printf '\\0'; command -v codex; printf '\\0'; "
                                  "printf '%s\\n' \"$PATH\"; printf '\\0'"),
                   {}, shellTimeout_);
    // Three markers make at least four pieces: start-up output, the path of "codex", PATH, and
    // whatever follows. Fewer mean that the script did not run to its end.
    const QStringList pieces = output.split(QChar(0));
    if (pieces.size() < 4) {
        return {};
    }
    const QString codexPath = pieces[1].trimmed();
    // An alias or function answer does not start with "/" and is rejected, while the PATH found
    // next to it is still returned.
    return {isExecutableFile(codexPath) ? std::optional(codexPath) : std::nullopt,
            pieces[2].trimmed()};
}

QList<CodexCLIExecutableResolver::Candidate>
CodexCLIExecutableResolver::applicationCandidates() const {
    QList<Candidate> list;
    // A list that is set but empty still replaces the bundle search and yields no candidates.
    if (bundledPaths_) {
        for (const QString& path : *bundledPaths_) {
            list.append({path, std::nullopt});
        }
        return list;
    }
    for (const QString& bundle : appBundles_.value_or(QStringList())) {
        list.append(candidates(bundle));
    }
    return list;
}

QList<CodexCLIExecutableResolver::Candidate>
CodexCLIExecutableResolver::candidates(const QString& appBundle) {
    const QString resources = appBundle + QStringLiteral("/Contents/Resources");
    const QString package = resources + QStringLiteral("/codex-cli");
    QList<Candidate> list;
    QFile manifestFile(package + QStringLiteral("/codex-package.json"));
    // A missing, unreadable or malformed manifest is no failure: the two fixed locations below are
    // added in any case.
    if (manifestFile.open(QIODevice::ReadOnly)) {
        if (const auto manifest = JSONValue::parse(manifestFile.readAll());
            manifest && manifest->objectValue()) {
            const auto text = [&](const char* key) -> std::optional<QString> {
                const auto found = manifest->objectValue()->find(QString::fromLatin1(key));
                if (found == manifest->objectValue()->end() || !found->second.stringValue()) {
                    return std::nullopt;
                }
                return *found->second.stringValue();
            };
            // An entry point outside the package adds no candidate, whereas a bad "pathDir" only
            // costs the candidate its tool folder.
            if (const auto entry = pathInside(text("entrypoint"), package)) {
                list.append({*entry, pathInside(text("pathDir"), package)});
            }
        }
    }
    list.append({package + QStringLiteral("/bin/codex"),
                 pathInside(QStringLiteral("codex-path"), package)});
    list.append({resources + QStringLiteral("/codex"), std::nullopt});
    return list;
}

std::optional<QString>
CodexCLIExecutableResolver::pathInside(const std::optional<QString>& relative,
                                       const QString& base) {
    if (!relative || relative->startsWith(u'/')) {
        return std::nullopt;
    }
    // Both sides are cleaned before the comparison, so ".." is resolved first. With base "/a/pkg",
    // "bin/codex" is accepted, "../x" becomes "/a/x" and is refused, and "." equals the root and
    // is refused too. The slash added to root keeps a sibling such as "/a/pkg-old" from matching.
    const QString root = QDir::cleanPath(base);
    const QString joined = QDir::cleanPath(base + u'/' + *relative);
    if (!joined.startsWith(root + u'/')) {
        return std::nullopt;
    }
    return joined;
}

bool CodexCLIExecutableResolver::isExecutableFile(const QString& path) {
    if (!path.startsWith(u'/')) {
        return false;
    }
    const QFileInfo info(path);
    // Folders usually carry the execute permission as well, so isExecutable() alone would accept
    // them.
    return info.exists() && !info.isDir() && info.isExecutable();
}

} // namespace quillmar
