#pragma once

#include "secret/SecretBytes.h"
#include "secret/SecretContentError.h"

#include <QString>
#include <QStringList>
#include <expected>
#include <map>

namespace quillmar {

// The keys derived for the sealed documents of one unlocked secret board.
//
// Every document of a secret board is sealed under a salt of its own, so each
// needs its own key derivation (120,000 PBKDF2 rounds, tens of milliseconds).
// A load derives the keys it lacks in parallel over the background pool, and
// the keys stay here for the board's next loads; a document sealed again
// keeps its salt, so only documents sealed anew cost a derivation.
//
// Keys are kept by encryption salt for one password: asking with another
// password wipes them first. The owner wipes them when the board locks.
// Main thread, except the derivations inside prepare().
class KanbanSecretKeyCache {
public:
    // Derives the missing keys of the sealed documents among paths, all at
    // once, and forgets the keys of salts that none of them uses any more.
    // Documents that are plain, unreadable or damaged are skipped here; the
    // reads that follow report them.
    void prepare(const QStringList& paths, const QString& password);

    // The plain text of the document at path, a sealed one opened with its
    // kept key (derived now when missing); as
    // SecretContentService::decryptContent(), failures included.
    std::expected<QString, SecretContentError> decryptContent(const QString& path,
                                                              const QString& password);

    // Wipes every key.
    void clear();

    std::size_t size() const { return keys_.size(); }

private:
    void usePassword(const QString& password);

    SecretBytes password_;
    std::map<QString, SecretBytes> keys_;
};

} // namespace quillmar
