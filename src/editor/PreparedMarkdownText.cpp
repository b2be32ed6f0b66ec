#include "editor/PreparedMarkdownText.h"

#include "textkit/QMTextStorage.h"

#include <QCoreApplication>
#include <atomic>
#include <future>

namespace quillmar {

namespace {

// The outline parse of one preparation. Whichever side claims it first runs
// it: the pool task, or the preparing thread once its storage is built. So a
// preparation that itself runs on a busy pool never waits for a task that
// cannot start.
struct OutlineJob {
    QString text;
    dispatch::CancellationFlag cancellation;
    std::atomic<bool> claimed = false;
    std::promise<std::optional<MarkdownOutline>> result;

    void runIfUnclaimed() {
        if (claimed.exchange(true))
            return;
        result.set_value(
            MarkdownOutline::parsePieces(text, PreparedMarkdownText::outlinePieceLength,
                                         [flag = cancellation] { return flag.isCancelled(); }));
    }
};

// Two dictionaries agree on one attribute when both lack it or both hold equal values.
template <typename Value>
bool sameAttribute(const std::optional<Value>& left, const std::optional<Value>& right) {
    if (left.has_value() != right.has_value())
        return false;
    return !left || *left == *right;
}

} // namespace

PreparedMarkdownText::PreparedMarkdownText(std::shared_ptr<QMTextStorage> storage,
                                           std::optional<MarkdownOutline> outline,
                                           Attributes attributes)
    : storage_(std::move(storage))
    , outline_(std::move(outline))
    , attributes_(std::move(attributes)) {}

std::shared_ptr<PreparedMarkdownText>
PreparedMarkdownText::prepare(const QString& text, const Attributes& attributes,
                              const dispatch::CancellationFlag& cancellation) {
    if (text.size() < minimumPreparedLength)
        return nullptr;

    std::shared_ptr<OutlineJob> job;
    std::future<std::optional<MarkdownOutline>> outline;
    if (text.size() <= maximumOutlinedLength) {
        job = std::make_shared<OutlineJob>();
        job->text = text;
        job->cancellation = cancellation;
        outline = job->result.get_future();
        dispatch::runInBackground([job] { job->runIfUnclaimed(); });
    }

    auto storage = std::make_shared<QMTextStorage>();
    storage->setAttributedString(AttributedString(text, attributes));

    std::optional<MarkdownOutline> parsed;
    if (job) {
        job->runIfUnclaimed();
        parsed = outline.get();
    }
    if (cancellation.isCancelled())
        return nullptr;
    // The storage is edited by the main thread from the hand-over on, so its
    // signals must be delivered there. A cancelled one is dropped here, still
    // on its own thread.
    if (QCoreApplication* application = QCoreApplication::instance())
        storage->moveToThread(application->thread());
    return std::make_shared<PreparedMarkdownText>(std::move(storage), std::move(parsed),
                                                  attributes);
}

bool PreparedMarkdownText::attributesMatch(const Attributes& other) const {
    return sameAttribute(attributes_.font(), other.font()) &&
           sameAttribute(attributes_.color(AttributeName::ForegroundColor),
                         other.color(AttributeName::ForegroundColor)) &&
           sameAttribute(attributes_.paragraphStyle(), other.paragraphStyle());
}

} // namespace quillmar
