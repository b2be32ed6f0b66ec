/*
 * Runs an agent as a child process and turns its raw output into events on a serial queue.
 * ChildProcess calls the Reader on its own thread; the Reader cuts output into lines, decodes them
 * and posts each event to the queue, so the handlers do not run on the reader thread. Posting
 * everything through the same queue is what keeps lines, error text and the end in order.
 */
#include "agents/AgentProcess.h"

#include "agents/ChildProcess.h"
#include "agents/LineSplitter.h"
#include "platform/core/Dispatch.h"
#include "platform/core/PeerBufferLimit.h"
#include "platform/core/StrictUtf8.h"

#include <QStringDecoder>

namespace quillmar {

namespace {

// Lives on the reader thread of the child; hops everything to the queue.
struct Reader {
    std::shared_ptr<dispatch::SerialQueue> queue;
    // Shared with each queued call, so an event still waiting in the queue keeps the handlers
    // alive after the AgentProcess is gone.
    std::shared_ptr<const AgentProcess::Events> events;
    LineSplitter lines;
    // Stateful, so a character split between two reads stays whole.
    QStringDecoder errorDecoder{QStringDecoder::Utf8};

    void output(QByteArrayView chunk) {
        // The overflow was reported by the call that caused it; later chunks are dropped here, so
        // failed is posted once.
        if (lines.overflowed()) {
            return;
        }
        const QList<QByteArray> whole = lines.append(chunk);
        if (lines.overflowed()) {
            // Whole lines that came in the same chunk as the overflow are dropped with it.
            queue->async(
                [events = events] { events->failed(PeerBufferLimit::tooLargeDescription()); });
            return;
        }
        for (const QByteArray& bytes : whole) {
            const auto decoded = decodeStrictUtf8(bytes, InitialByteOrderMark::drop);
            if (!decoded) {
                continue;
            }
            QString line = decoded->trimmed();
            if (!line.isEmpty()) {
                queue->async([events = events, line = std::move(line)] { events->line(line); });
            }
        }
    }
    void error(QByteArrayView chunk) {
        QString text = errorDecoder.decode(chunk);
        // A chunk that holds just the first bytes of a character decodes to nothing yet.
        if (!text.isEmpty()) {
            queue->async(
                [events = events, text = std::move(text)] { events->standardError(text); });
        }
    }
    void ended() {
        queue->async([events = events] { events->ended(); });
    }
};

constexpr qsizetype standardErrorLimit = 20000;
constexpr qsizetype standardErrorKept = 10000;
constexpr qsizetype standardErrorReported = 2000;

} // namespace

void StandardErrorBuffer::append(const QString& text) {
    text_ += text;
    if (text_.size() > standardErrorLimit) {
        // Cutting to half the limit spares a copy on each later append: 19,990 characters plus 20
        // become 10,000, leaving room for 10,000 more.
        text_ = text_.right(standardErrorKept);
    }
}

QString StandardErrorBuffer::messageTail() const {
    // Trimmed before the cut, so trailing line feeds do not use up the reported length.
    return text_.trimmed().right(standardErrorReported);
}

std::expected<std::unique_ptr<AgentProcess>, QString>
AgentProcess::start(const QString& program, const QStringList& arguments,
                    const QMap<QString, QString>& environment, const QString& workingDirectory,
                    std::shared_ptr<dispatch::SerialQueue> queue, Events events) {
    QStringList entries;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        // A name with "=" or NUL cannot be passed to a program.
        if (!it.key().isEmpty() && !it.key().contains(u'=') && !it.key().contains(QChar(0))) {
            entries.append(it.key() + u'=' + it.value());
        }
    }
    // Shared by the three handlers below, which keep it alive as long as the child holds them.
    auto reader = std::make_shared<Reader>();
    reader->queue = std::move(queue);
    reader->events = std::make_shared<const Events>(std::move(events));
    auto child =
        ChildProcess::start(program, arguments, entries,
                            {.output = [reader](QByteArrayView chunk) { reader->output(chunk); },
                             .error = [reader](QByteArrayView chunk) { reader->error(chunk); },
                             .ended = [reader](const QString&) { reader->ended(); }},
                            workingDirectory);
    if (!child) {
        return std::unexpected(child.error());
    }
    return std::unique_ptr<AgentProcess>(new AgentProcess(std::move(*child)));
}

AgentProcess::AgentProcess(std::unique_ptr<ChildProcess> child)
    : child_(std::move(child)) {}

// Defined here because the header only declares ChildProcess, and unique_ptr needs the complete
// type to delete it.
AgentProcess::~AgentProcess() = default;

qint64 AgentProcess::pid() const {
    return child_->pid();
}

std::expected<void, QString> AgentProcess::writeLine(const QByteArray& line,
                                                     std::chrono::milliseconds timeout) {
    // The line feed goes out in the same write, so another writer cannot slip in between it and
    // the line.
    return child_->write(line + '\n', ChildProcess::Clock::now() + timeout);
}

std::optional<int> AgentProcess::terminationStatus() const {
    return child_->terminationStatus();
}

void AgentProcess::stop(std::chrono::milliseconds grace) {
    child_->stop(grace);
}

} // namespace quillmar
