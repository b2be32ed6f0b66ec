#pragma once

#include "llm/wire/CodingPath.h"

#include <QtGlobal>
#include <string_view>
#include <vector>

namespace quillmar::wire {

// The coding path of a decoder or encoder while it walks a document. Keys are
// views into the document or into static key tables, which outlive the walk;
// a CodingPath with owned texts is made only when an error is reported.
class PathStack {
public:
    // Enters a member or an element for its own lifetime.
    class Scope {
    public:
        ~Scope() { stack_.steps_.pop_back(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        friend class PathStack;
        explicit Scope(PathStack& stack)
            : stack_(stack) {}
        PathStack& stack_;
    };

    [[nodiscard]] Scope enterKey(std::string_view key) {
        steps_.push_back({key, -1});
        return Scope(*this);
    }
    [[nodiscard]] Scope enterIndex(qsizetype index) {
        steps_.push_back({{}, index});
        return Scope(*this);
    }

    qsizetype depth() const { return qsizetype(steps_.size()); }
    CodingPath codingPath() const;

private:
    struct Step {
        std::string_view key;
        qsizetype index;
    };
    std::vector<Step> steps_;
};

} // namespace quillmar::wire
