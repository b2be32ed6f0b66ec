#include "assistant/AttachedFiles.h"

#include "assistant/MessageModel.h"
#include "storage/ItemNames.h"
#include "storage/KeychainStore.h"

#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>
#include <mutex>
#include <optional>

namespace quillmar {

namespace {

const QString sealKeyItem = QStringLiteral("quillmar_attachment_seal_key");
constexpr int sealKeyBytes = 32;

struct Approvals {
    std::mutex mutex;
    KeychainStore keychain{QString()};
    std::optional<QByteArray> sealKey;
    // Chosen while the keyring could not be reached: kept until the end.
    QSet<QString> unsealedPaths;
};

Approvals& approvals() {
    static Approvals instance;
    return instance;
}

QString key(const QString& path) {
    return standardizedPath(QUrl::fromLocalFile(path));
}

// The key of this user's seals, made on first use; none while the keyring
// cannot be reached. Called with the lock held.
std::optional<QByteArray> sealKey(Approvals& state, bool create) {
    if (!state.sealKey) {
        const auto stored = state.keychain.get(sealKeyItem);
        if (stored) {
            state.sealKey = QByteArray::fromHex(stored->toLatin1());
        } else if (create && state.keychain.lastResultCode() == KeychainStatus::itemNotFound) {
            // Only a key that is surely absent is made anew: replacing one
            // that could not be read would void every seal made with it.
            QByteArray fresh(sealKeyBytes, Qt::Uninitialized);
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(fresh.data()),
                                                  sealKeyBytes / sizeof(quint32));
            if (state.keychain.set(QString::fromLatin1(fresh.toHex()), sealKeyItem)) {
                state.sealKey = fresh;
            }
        }
    }
    return state.sealKey;
}

QString seal(const QByteArray& sealKey, const QString& path) {
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(key(path).toUtf8(), sealKey, QCryptographicHash::Sha256)
            .toHex());
}

} // namespace

std::shared_ptr<MessageModel> AttachedFiles::makeFileMessage(const QString& path) {
    auto message =
        MessageModel::make(QStringLiteral("user"), path, QStringLiteral("file"), QString(), true);
    Approvals& state = approvals();
    const std::lock_guard lock(state.mutex);
    if (const auto sealKey = quillmar::sealKey(state, true)) {
        message->attachmentSeal = seal(*sealKey, path);
    } else {
        state.unsealedPaths.insert(key(path));
    }
    return message;
}

bool AttachedFiles::isApproved(const MessageModel& message) {
    if (message.kind != u"file") {
        return false;
    }
    Approvals& state = approvals();
    const std::lock_guard lock(state.mutex);
    if (state.unsealedPaths.contains(key(message.content))) {
        return true;
    }
    if (!message.attachmentSeal) {
        return false;
    }
    const auto sealKey = quillmar::sealKey(state, false);
    return sealKey && seal(*sealKey, message.content) == *message.attachmentSeal;
}

AttachedFiles::State AttachedFiles::state(const MessageModel& message) {
    if (!isApproved(message)) {
        return State::notApproved;
    }
    return QFileInfo(message.content).isFile() ? State::approved : State::missing;
}

} // namespace quillmar
