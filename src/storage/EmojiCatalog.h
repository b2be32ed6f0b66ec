#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace quillmar {

// One emoji the user can pick, with its Unicode name in lower case
// ("grinning face").
struct NamedEmoji {
    QString emoji;
    QString name;

    friend bool operator==(const NamedEmoji&, const NamedEmoji&) = default;
};

// Every single-code-point emoji shown as an emoji by default, with its name
// from ICU's character data: the faces first, then the rest in code point
// order. Skin tone modifiers and lone regional indicators are left out, since
// they are parts of emoji rather than emoji. Built once; thread safe.
const QList<NamedEmoji>& emojiCatalog();

// The catalog's emoji whose names hold every word of query as the start of
// one of their words, in catalog order; the whole catalog for a blank query.
// Letter case does not count.
QList<NamedEmoji> emojiMatching(QStringView query);

} // namespace quillmar
