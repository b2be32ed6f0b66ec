#pragma once

#include "llm/client/ClientError.h"
#include "llm/client/ClientQueue.h"

#include <gtest/gtest.h>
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
        return [this](ClientResult<Result> result) { this->result(std::move(result)); };
    }
    auto completion() {
        return [this](std::optional<ClientError> error) { complete(std::move(error)); };
    }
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
    mutable std::mutex mutex_;
    std::vector<ClientResult<Result>> results_;
    std::vector<std::optional<ClientError>> completions_;
};

} // namespace quillmar::test
