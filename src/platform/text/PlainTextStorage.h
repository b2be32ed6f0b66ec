#pragma once

#include "platform/text/AttributeRunStore.h"
#include "platform/text/TextStorage.h"

namespace quillmar {

// The ordinary storage for texts that need no lazy fixing or change snapshots
// (chat messages, card editors, small notes): characters in a QString, runs in
// the shared run store, attributes fixed as soon as an edit is processed.
class PlainTextStorage : public TextStorage {
    Q_OBJECT

public:
    explicit PlainTextStorage(QObject* parent = nullptr);
    PlainTextStorage(const QString& text, const Attributes& attributes, QObject* parent = nullptr);

    const QString& string() const override { return characters_; }
    std::int64_t length() const override { return runs_.totalLength(); }
    TextResult<Attributes> attributesAtIndex(std::int64_t index,
                                             Range* effectiveRange = nullptr) override;
    TextResult<> replaceCharacters(Range range, const QString& string) override;
    using TextStorage::replaceCharacters;
    TextResult<> setAttributes(const Attributes& attributes, Range range) override;

private:
    QString characters_;
    AttributeRunStore runs_;
};

} // namespace quillmar
