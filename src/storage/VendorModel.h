#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <expected>
#include <memory>
#include <optional>

namespace quillmar {

class KeychainStore;

// One language-model vendor, built in or configured by the user: an
// OpenAI-style HTTP API, a local model server, GitHub Copilot, the Codex
// command-line program or an agent started as a child process (ids beginning
// with "acp_"). Shared by reference (std::shared_ptr) between the chat, the
// settings pages and the LLM service, which all see the same instance.
//
// The API key and the agent environment are secrets: they live in the
// keychain and never in the dictionary form kept in the user defaults.
struct VendorModel {
    QString id;
    QString name;
    // Base URL without a path: scheme, host and optional port.
    QString host;
    // Path prefix of the API on that host.
    QString subPath;
    QString apiKey;
    // Used when neither the chat nor the vendor options name a model.
    QString defaultModel;
    // False for the built-in vendors.
    bool editable = true;
    QString agentCommand;
    QString agentArguments;
    QString agentEnvironment;
    // The cached GitHub Copilot token, in memory only; reused while its expiry
    // (seconds since 1970) lies more than 300 s ahead.
    std::optional<QString> tmpAuthKey;
    std::optional<double> tmpAuthExpiresAt;
    std::optional<QString> copilotTokenType;
    std::optional<QString> copilotTokenScope;

    // Reads the seven string entries of the dictionary form; a missing entry
    // or one that is not a string gives the empty string.
    static VendorModel fromDictionary(const QVariantMap& dictionary);
    // "id", "name", "host", "subPath", "defaultModel", "agentCommand" and
    // "agentArguments" with their current values: no secrets.
    QVariantMap dictionaryRepresentation() const;

    // The host to connect to: for "ollama" the user's "host" vendor option when
    // it is set and not empty, otherwise `host`.
    QString resolvedHost() const;

    // Reads both secrets from the keychain, kept under "quillmar_" + id +
    // "_secret" and "quillmar_" + id + "_agent_env"; a missing item gives the
    // empty string.
    void loadKeychainValues(KeychainStore& keychain);
    // Keeps the key and writes it, also when empty. The error is the
    // keyring's reason; the old item then stays as it was.
    std::expected<void, QString> storeAPIKey(const QString& key, KeychainStore& keychain);
    // Keeps the environment; writes a non-empty one and deletes the item for
    // an empty one (no item is no error).
    std::expected<void, QString> storeAgentEnvironment(const QString& environment,
                                                       KeychainStore& keychain);
    // Removes both secrets of a vendor that is deleted; missing items are no
    // error.
    std::expected<void, QString> deleteKeychainValues(KeychainStore& keychain) const;
    // "The key could not be saved in the keyring: " and the reason.
    static QString keychainWriteFailure(const QString& reason);
};

using VendorList = QList<std::shared_ptr<VendorModel>>;

} // namespace quillmar
