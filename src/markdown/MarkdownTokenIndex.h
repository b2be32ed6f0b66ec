#pragma once

#include "markdown/MDToken.h"
#include "platform/core/Range.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace quillmar {

// A read-only record of one tokenized text: its tokens, grouped by the block
// each came from, and its headings.
class MarkdownTokenIndex {
public:
    // One parsed block: its UTF-16 range (as the tokenizer's blockRange()
    // gives it) and the half-open positions [first, last) of its tokens in the
    // accompanying token array.
    struct Group {
        Range match;
        qsizetype firstToken = 0;
        qsizetype lastToken = 0;

        friend bool operator==(const Group&, const Group&) = default;
    };

    MarkdownTokenIndex(QString content, QList<MDToken> tokens, QList<Group> groups,
                       std::optional<QHash<QString, QString>> referenceURLs = std::nullopt);

    const QString& content() const { return content_; }
    qsizetype length() const { return content_.size(); }
    const QList<MDToken>& tokens() const { return tokens_; }
    const QList<Group>& groups() const { return groups_; }
    // The heading tokens in text order.
    const QList<MDToken>& headings() const { return headings_; }
    // Normalized reference label to URL, when known.
    const std::optional<QHash<QString, QString>>& referenceURLs() const { return referenceURLs_; }

private:
    QString content_;
    QList<MDToken> tokens_;
    QList<Group> groups_;
    QList<MDToken> headings_;
    std::optional<QHash<QString, QString>> referenceURLs_;
};

} // namespace quillmar
