#include "assistant/tools/NoteAssistantSearch.h"

#include "assistant/tools/NoteAssistantFileClassifier.h"
#include "assistant/tools/NoteAssistantFileRecord.h"
#include "assistant/tools/NoteAssistantText.h"
#include "assistant/tools/NoteAssistantVersions.h"
#include "platform/core/FoldedText.h"
#include "platform/core/LineRanges.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringConverter>

namespace quillmar {

namespace {

// How often a search waiting for the program looks whether it was cancelled:
// often enough that a quit or a closed chat is not held up by it, rarely
// enough to cost nothing.
constexpr std::chrono::milliseconds cancellationCheckInterval{100};

// Ends the program however the search leaves: stopped at the limit, failed
// or finished. A program that ignores the termination request is killed.
class ProcessEnder {
public:
    ProcessEnder(QProcess& process, std::chrono::milliseconds grace)
        : process_(process)
        , grace_(grace) {}
    ~ProcessEnder() {
        if (process_.state() == QProcess::NotRunning) {
            return;
        }
        process_.terminate();
        if (!process_.waitForFinished(static_cast<int>(grace_.count()))) {
            process_.kill();
            process_.waitForFinished(-1);
        }
    }
    ProcessEnder(const ProcessEnder&) = delete;
    ProcessEnder& operator=(const ProcessEnder&) = delete;

private:
    QProcess& process_;
    std::chrono::milliseconds grace_;
};

} // namespace

NoteAssistantSearch::NoteAssistantSearch(NoteAssistantSourceRoots roots, Options options)
    : roots_(std::move(roots))
    , options_(std::move(options)) {}

QList<NoteAssistantFileType>
NoteAssistantSearch::searchFileTypes(const std::optional<QStringList>& names) {
    QList<NoteAssistantFileType> types;
    for (const QString& name : names.value_or(QStringList())) {
        const auto type = noteAssistantFileType(name);
        if (type && !types.contains(*type)) {
            types.append(*type);
        }
    }
    if (types.isEmpty()) {
        types = {NoteAssistantFileType::markdown, NoteAssistantFileType::chat,
                 NoteAssistantFileType::kanbanBoard, NoteAssistantFileType::kanbanCard,
                 NoteAssistantFileType::unknown};
    }
    return types;
}

QStringList NoteAssistantSearch::searchGlobs(const QList<NoteAssistantFileType>& types) {
    if (types.contains(NoteAssistantFileType::unknown)) {
        return {QStringLiteral("*")};
    }
    QStringList globs;
    if (types.contains(NoteAssistantFileType::markdown)) {
        globs.append(QStringLiteral("*.md"));
    }
    if (types.contains(NoteAssistantFileType::chat)) {
        globs.append(QStringLiteral("*.llm"));
    }
    if (types.contains(NoteAssistantFileType::kanbanBoard) ||
        types.contains(NoteAssistantFileType::kanbanCard)) {
        globs.append(QStringLiteral("*.json"));
    }
    if (globs.isEmpty()) {
        globs.append(QStringLiteral("*"));
    }
    return globs;
}

QString NoteAssistantSearch::preview(const QString& line) const {
    return oneLinePreview(line, options_.maxPreviewLength);
}

QJsonObject NoteAssistantSearch::match(const QString& path, NoteAssistantFileType type, qint64 line,
                                       const QString& text) const {
    return {{QStringLiteral("path"), path},
            {QStringLiteral("type"), rawValue(type)},
            {QStringLiteral("line"), line},
            {QStringLiteral("preview"), preview(text)}};
}

std::optional<QJsonObject>
NoteAssistantSearch::searchMatch(const QString& outputLine,
                                 const QList<NoteAssistantFileType>& types) const {
    // The path ends at the NUL the program writes after it ("--null"), so
    // colons in file names ("Meeting 10:30.md") stay part of the path.
    const qsizetype pathEnd = outputLine.indexOf(QChar(0));
    const qsizetype numberEnd = pathEnd < 0 ? -1 : outputLine.indexOf(u':', pathEnd + 1);
    if (numberEnd < 0) {
        return std::nullopt;
    }
    const QString path = outputLine.first(pathEnd);
    const NoteAssistantFileType type = NoteAssistantFileClassifier::fileType(path);
    if (!types.contains(type) || !roots_.contains(path)) {
        return std::nullopt;
    }
    static const QRegularExpression integer(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    const QString number = outputLine.sliced(pathEnd + 1, numberEnd - pathEnd - 1);
    bool ok = false;
    const qint64 line = integer.match(number).hasMatch() ? number.toLongLong(&ok) : 0;
    if (!ok) {
        return std::nullopt;
    }
    return match(path, type, line, outputLine.sliced(numberEnd + 1));
}

std::optional<QJsonArray>
NoteAssistantSearch::runTextSearch(const QString& query,
                                   const QList<NoteAssistantFileType>& types) const {
    QJsonArray matches;
    if (roots_.paths().isEmpty()) {
        return matches;
    }
    // "--hidden" with the glob "!.*" leaves out every name beginning with "."
    // (ignore files are still honoured). The exclusion comes after the type
    // globs because the last matching glob decides: before them, "*.md" would
    // bring ".draft.md" and everything in ".git" back. The query follows "--"
    // so that one beginning with "-" is searched as text. Links are not
    // followed.
    QStringList arguments{
        QStringLiteral("rg"),     QStringLiteral("--line-number"),   QStringLiteral("--no-heading"),
        QStringLiteral("--null"), QStringLiteral("--fixed-strings"), QStringLiteral("--hidden")};
    for (const QString& glob : searchGlobs(types)) {
        arguments << QStringLiteral("--glob") << glob;
    }
    arguments << QStringLiteral("--glob") << QStringLiteral("!.*");
    arguments << QStringLiteral("--") << query << roots_.paths();

    QProcess process;
    if (options_.searchProgramPath) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), *options_.searchProgramPath);
        process.setProcessEnvironment(environment);
    }
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setProgram(QStringLiteral("/usr/bin/env"));
    process.setArguments(arguments);
    const ProcessEnder ender(process, options_.terminationGrace);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        return std::nullopt;
    }

    QByteArray buffer;
    const auto takeLines = [&] {
        qsizetype newline;
        while ((newline = buffer.indexOf('\n')) >= 0) {
            const QByteArray line = buffer.first(newline);
            buffer.remove(0, newline + 1);
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decoder.decode(line);
            if (decoder.hasError()) {
                continue;
            }
            if (auto found = searchMatch(text, types)) {
                matches.append(*found);
                if (matches.size() >= options_.limit) {
                    return true;
                }
            }
        }
        return false;
    };
    // Output is parsed as it streams, so the program is stopped as soon as
    // the limit is reached instead of searching a large source to the end.
    // Output wakes the waits at once; without output a cancellation is seen
    // within two check intervals.
    const auto cancelled = [&] { return options_.isCancelled && options_.isCancelled(); };
    const int interval = int(cancellationCheckInterval.count());
    for (;;) {
        if (cancelled()) {
            return std::nullopt;
        }
        if (process.waitForReadyRead(interval) || process.bytesAvailable() > 0) {
            buffer += process.readAllStandardOutput();
            if (takeLines()) {
                return matches;
            }
        } else if (process.state() == QProcess::NotRunning || process.waitForFinished(interval)) {
            break;
        }
    }
    buffer += process.readAllStandardOutput();
    if (takeLines()) {
        return matches;
    }
    if (process.exitStatus() != QProcess::NormalExit ||
        (process.exitCode() != 0 && process.exitCode() != 1)) {
        return std::nullopt;
    }
    return matches;
}

QJsonArray NoteAssistantSearch::scanForQuery(const QString& query,
                                             const QList<NoteAssistantFileType>& types) const {
    QJsonArray matches;
    for (const QString& root : roots_.paths()) {
        for (const NoteAssistantFileRecord& record : structureRecords(root)) {
            if (record.kind != u"file" || !types.contains(record.type) ||
                !roots_.contains(record.path)) {
                continue;
            }
            const auto text = readNoteAssistantText(record.path);
            if (!text) {
                continue;
            }
            qint64 lineNumber = 0;
            qsizetype start = 0;
            for (qsizetype index = 0; index <= text->size(); ++index) {
                if (index < text->size() && !isNewlineCharacter(text->at(index))) {
                    continue;
                }
                ++lineNumber;
                const QStringView line = QStringView(*text).sliced(start, index - start);
                start = index + 1;
                if (rangeOfString(line, query, StringCompareOption::CaseInsensitive,
                                  Range(0, line.size()))
                        .location == Range::notFound().location) {
                    continue;
                }
                matches.append(match(record.path, record.type, lineNumber, line.toString()));
                if (matches.size() >= options_.limit) {
                    return matches;
                }
            }
        }
    }
    return matches;
}

} // namespace quillmar
