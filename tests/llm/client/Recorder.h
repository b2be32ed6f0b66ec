#pragma once

#include "llm/client/ClientError.h"
#include "llm/client/ClientQueue.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillmar::test {

// What a request or stream reported, collected from the client queue and
// read from the test's thread. Accessors return copies.
template <class Result> class Recorder {
public:
    void result(ClientResult<Result> result) {
        std::lock_guard lock(mutex_);
        EXPECT_TRUE(ClientQueue::shared().isCurrent());
        results_.push_back(std::move(result));
    }
    void complete(std::optional<ClientError> error) {
        std::lock_guard lock(mutex_);
        completions_.push_back(std::move(error));
    }
    auto onResult() {
        return
            [this, held = hold()](ClientResult<Result> result) { this->result(std::move(result)); };
    }
    auto completion() {
        return
            [this, held = hold()](std::optional<ClientError> error) { complete(std::move(error)); };
    }
    // Whether the client has let go of every callback handed out: nothing
    // more can be reported.
    bool released() const { return held_.expired(); }
    std::vector<ClientResult<Result>> results() const {
        std::lock_guard lock(mutex_);
        return results_;
    }
    std::vector<std::optional<ClientError>> completions() const {
        std::lock_guard lock(mutex_);
        return completions_;
    }
    bool completed() const { return !completions().empty(); }

private:
    // Shared by the callbacks handed out, so their release can be seen.
    std::shared_ptr<const bool> hold() {
        auto held = held_.lock();
        if (!held) {
            held = std::make_shared<const bool>(true);
            held_ = held;
        }
        return held;
    }

    std::weak_ptr<const bool> held_;
    mutable std::mutex mutex_;
    std::vector<ClientResult<Result>> results_;
    std::vector<std::optional<ClientError>> completions_;
};

} // namespace quillmar::test
