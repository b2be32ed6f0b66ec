#include "markdown/MarkdownTokenIndex.h"

#include <algorithm>

namespace quillmar {

MarkdownTokenIndex::MarkdownTokenIndex(QString content, QList<MDToken> tokens, QList<Group> groups,
                                       std::optional<QHash<QString, QString>> referenceURLs)
    : content_(std::move(content))
    , tokens_(std::move(tokens))
    , groups_(std::move(groups))
    , referenceURLs_(std::move(referenceURLs)) {
    for (const MDToken& token : tokens_) {
        if (token.kind() == MDTokenKind::h) {
            headings_.append(token);
        }
    }
    // Headings found inside a bold span follow the span's token; text order
    // is by location.
    std::ranges::stable_sort(headings_, {},
                             [](const MDToken& token) { return token.range().location; });
}

} // namespace quillmar
