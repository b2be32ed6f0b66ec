/*
 * Keeps another version of a file beside it by trying numbered names until one is free. Each
 * public operation that places a file hands placeAtFreeName() a step that takes a candidate name
 * or fails with an errno. EEXIST moves the search on to the next counter, and any other error ends
 * it. The step itself has to refuse a taken name, since no separate check for existence comes
 * before it.
 */
#include "platform/core/ConflictCopy.h"

#include "platform/core/AtomicWrite.h"
#include "platform/core/PosixFile.h"

#include <QFile>
#include <cerrno>
#include <functional>
#include <unistd.h>

namespace quillmar {

namespace {

// Names found by counting past this many taken ones are not worth looking for.
constexpr int mostCandidates = 1000;
// The file system's limit on one name, in bytes, less room for the marker,
// a counter and the extension.
constexpr qsizetype longestKeptBase = 180;

// Cuts from the end and measures again, because the limit counts UTF-8 bytes while QString counts
// UTF-16 units: 100 letters "é" take 200 bytes, so 180 bytes keep 90 of them. A surrogate pair
// goes as a whole.
QString truncatedToBytes(const QString& text, qsizetype bytes) {
    QString kept = text;
    while (kept.toUtf8().size() > bytes) {
        kept.chop(kept.size() >= 2 && kept.at(kept.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    return kept;
}

// Tries the candidates in order with place (which returns 0 or an errno)
// until one is free.
std::expected<QByteArray, int> placeAtFreeName(const QByteArray& path, const QDateTime& time,
                                               ConflictCopy::Reason reason,
                                               const std::function<int(const QByteArray&)>& place) {
    // Without a slash the index is -1, so the folder is empty and the whole path is the name.
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = path.left(slash + 1);
    const QString name = QFile::decodeName(path.mid(slash + 1));
    for (int counter = 0; counter < mostCandidates; ++counter) {
        const QByteArray candidate =
            folder + QFile::encodeName(ConflictCopy::fileName(name, time, counter, reason));
        const int error = place(candidate);
        if (error == 0) {
            posix::syncParentFolder(candidate);
            return candidate;
        }
        if (error != EEXIST) {
            return std::unexpected(error);
        }
    }
    return std::unexpected(EEXIST);
}

} // namespace

QString ConflictCopy::fileName(const QString& fileName, const QDateTime& time, int counter,
                               Reason reason) {
    // The extension is what follows the last dot, unless that dot begins the name.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // ".profile" has its dot at 0 and is all base, while "a.tar.gz" splits into "a.tar" and ".gz".
    const bool hasExtension = dot > 0;
    const QString base = hasExtension ? fileName.left(dot) : fileName;
    const QString marker =
        reason == Reason::conflict ? QStringLiteral(" (conflict ") : QStringLiteral(" (unsaved ");
    QString name = truncatedToBytes(base, longestKeptBase) + marker +
                   time.toString(QStringLiteral("yyyy-MM-dd HHmmss")) + u')';
    // For "note.md", counter 2 puts ".2" between the closing bracket and ".md".
    if (counter > 0) {
        name += u'.' + QString::number(counter);
    }
    if (hasExtension) {
        name += fileName.mid(dot);
    }
    return name;
}

std::expected<QByteArray, int>
ConflictCopy::moveBeside(const QByteArray& from, const QByteArray& path, const QDateTime& time) {
    return placeAtFreeName(path, time, Reason::conflict, [&](const QByteArray& candidate) {
        const int moved = posix::renameWithoutReplacing(from, candidate, /*isFolder=*/false);
        // A rename cannot cross file systems, so EXDEV alone leads to the copy; EEXIST goes back
        // to the search.
        if (moved != EXDEV) {
            return moved;
        }
        const int copied = posix::copyToNewFile(from, candidate);
        // The source goes only after the copy succeeded, so a failed copy leaves it in place.
        if (copied == 0) {
            ::unlink(from.constData());
        }
        return copied;
    });
}

std::expected<QByteArray, int>
ConflictCopy::linkBeside(const QByteArray& from, const QByteArray& path, const QDateTime& time) {
    return placeAtFreeName(path, time, Reason::conflict, [&](const QByteArray& candidate) {
        if (::link(from.constData(), candidate.constData()) == 0) {
            return 0;
        }
        // A taken name needs the next counter, not a copy; after any other link error the copy's
        // result decides.
        return errno == EEXIST ? EEXIST : posix::copyToNewFile(from, candidate);
    });
}

namespace {

std::expected<QByteArray, int> createAtFreeName(const QByteArray& path, QByteArrayView bytes,
                                                const QDateTime& time,
                                                ConflictCopy::Reason reason) {
    return placeAtFreeName(path, time, reason, [&](const QByteArray& candidate) {
        const auto created = createFileAtomically(QFile::decodeName(candidate), bytes);
        // The code is passed on as an errno, so that EEXIST keeps the search going.
        return created ? 0 : created.error().code;
    });
}

} // namespace

std::expected<QByteArray, int>
ConflictCopy::createUnsaved(const QByteArray& path, QByteArrayView bytes, const QDateTime& time) {
    return createAtFreeName(path, bytes, time, Reason::unsaved);
}

std::expected<QByteArray, int>
ConflictCopy::createConflict(const QByteArray& path, QByteArrayView bytes, const QDateTime& time) {
    return createAtFreeName(path, bytes, time, Reason::conflict);
}

} // namespace quillmar
