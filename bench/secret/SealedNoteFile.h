#pragma once

// What the secret-content benchmarks share: a long markdown note, the file it
// is sealed into under a password of their own, and the straight-line open
// that every open of such a file is compared with.

#include "secret/SecretContentMetadata.h"

#include <QString>

namespace quillmar::bench {

QString sealedNotePassword();
// A new item's header for the password, as enabling secret content makes it.
SecretContentMetadata sealedNoteMetadata();
// A markdown note of about bytes UTF-16 units, in lines of checklist items.
QString noteOfBytes(qsizetype bytes);
// Seals the note under the password into the file at path; false when that
// fails.
bool writeSealedNote(const QString& path, const QString& note);

// One read of the sealed file and one decode of each layer: Base64 of the
// envelope, its JSON, Base64 of the sealed box, one key derivation and one
// AES-GCM decryption, without the checks that tell one failure from another.
// The plain bytes, empty when they do not decrypt.
QByteArray decryptInOneDecode(const QString& path);
// The same, with the bytes decoded as the note's text: its length in UTF-16
// units, or -1.
qsizetype openInOneDecode(const QString& path);

} // namespace quillmar::bench
