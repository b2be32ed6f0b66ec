/*
 * Converts a vendor to and from its dictionary form and keeps its two secrets in the keychain,
 * under keys built from its id. fromDictionary() leaves the secrets empty, so loadKeychainValues()
 * has to run afterwards, when the id is set. The store methods change the instance first and the
 * keychain second, and hand a refusal back as text.
 */
#include "storage/VendorModel.h"

#include "storage/KeychainStore.h"
#include "storage/Settings.h"

#include <QCoreApplication>

namespace quillmar {

namespace {

// Reading and writing share these keys. If one changed, dictionaries stored before would give an
// empty string for that entry.
const QString idKey = QStringLiteral("id");
const QString nameKey = QStringLiteral("name");
const QString hostKey = QStringLiteral("host");
const QString subPathKey = QStringLiteral("subPath");
const QString defaultModelKey = QStringLiteral("defaultModel");
const QString agentCommandKey = QStringLiteral("agentCommand");
const QString agentArgumentsKey = QStringLiteral("agentArguments");

QString stringEntry(const QVariantMap& dictionary, const QString& key) {
    const QVariant value = dictionary.value(key);
    // The type is checked before any conversion, so a number 5 gives an empty string and not "5".
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The id is part of the key, so secrets stored under one id are not found after the id changes.
QString apiKeyKeychainKey(const QString& vendorID) {
    return QStringLiteral("quillmar_") + vendorID + QStringLiteral("_secret");
}

QString agentEnvironmentKeychainKey(const QString& vendorID) {
    return QStringLiteral("quillmar_") + vendorID + QStringLiteral("_agent_env");
}

} // namespace

VendorModel VendorModel::fromDictionary(const QVariantMap& dictionary) {
    // The dictionary has no entry for editable, which therefore keeps its default of true.
    return VendorModel{
        .id = stringEntry(dictionary, idKey),
        .name = stringEntry(dictionary, nameKey),
        .host = stringEntry(dictionary, hostKey),
        .subPath = stringEntry(dictionary, subPathKey),
        .defaultModel = stringEntry(dictionary, defaultModelKey),
        .agentCommand = stringEntry(dictionary, agentCommandKey),
        .agentArguments = stringEntry(dictionary, agentArgumentsKey),
    };
}

QVariantMap VendorModel::dictionaryRepresentation() const {
    return {{idKey, id},
            {nameKey, name},
            {hostKey, host},
            {subPathKey, subPath},
            {defaultModelKey, defaultModel},
            {agentCommandKey, agentCommand},
            {agentArgumentsKey, agentArguments}};
}

QString VendorModel::resolvedHost() const {
    if (id == QLatin1String("ollama")) {
        const auto option = Settings::defaultVendorOption(id, QStringLiteral("host"));
        if (option && !option->isEmpty()) {
            return *option;
        }
    }
    return host;
}

void VendorModel::loadKeychainValues(KeychainStore& keychain) {
    apiKey = keychain.get(apiKeyKeychainKey(id)).value_or(QString());
    agentEnvironment = keychain.get(agentEnvironmentKeychainKey(id)).value_or(QString());
}

namespace {

// The keychain call runs while the arguments are evaluated, so the last result code read here
// still belongs to it. Another keychain call in between would replace the reason.
std::expected<void, QString> keychainResult(bool succeeded, const KeychainStore& keychain) {
    if (succeeded) {
        return {};
    }
    return std::unexpected(keychainStatusDescription(keychain.lastResultCode()));
}

} // namespace

std::expected<void, QString> VendorModel::storeAPIKey(const QString& key, KeychainStore& keychain) {
    // Set before the write and kept when that fails, so the instance can differ from the keychain
    // until the values are loaded again.
    apiKey = key;
    return keychainResult(keychain.set(key, apiKeyKeychainKey(id)), keychain);
}

std::expected<void, QString> VendorModel::storeAgentEnvironment(const QString& environment,
                                                                KeychainStore& keychain) {
    agentEnvironment = environment;
    if (environment.isEmpty()) {
        const bool deleted = keychain.deleteItem(agentEnvironmentKeychainKey(id));
        // The code is looked at only after a failed deletion; itemNotFound then counts as success,
        // since nothing is left to delete.
        return keychainResult(deleted || keychain.lastResultCode() == KeychainStatus::itemNotFound,
                              keychain);
    }
    return keychainResult(keychain.set(environment, agentEnvironmentKeychainKey(id)), keychain);
}

std::expected<void, QString> VendorModel::deleteKeychainValues(KeychainStore& keychain) const {
    // Stops at the first real failure, so the environment is not tried when the API key could not
    // be deleted. Calling again works, because an item already gone is passed over.
    for (const QString& key : {apiKeyKeychainKey(id), agentEnvironmentKeychainKey(id)}) {
        if (!keychain.deleteItem(key) &&
            keychain.lastResultCode() != KeychainStatus::itemNotFound) {
            return keychainResult(false, keychain);
        }
    }
    return {};
}

QString VendorModel::keychainWriteFailure(const QString& reason) {
    //: Alert text when the keyring refused to store an API key, token or agent
    //: environment; %1 is the keyring's reason.
    return QCoreApplication::translate("VendorModel",
                                       "The key could not be saved in the keyring: %1")
        .arg(reason);
}

} // namespace quillmar
