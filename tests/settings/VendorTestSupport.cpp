/*
 * Gives vendor tests a clean start and an LLM service wired to the fixture's own Codex and MCP
 * objects. State is wiped before the service is created and again on destruction, because vendors,
 * keychain and defaults are shared across tests. The lookup helpers read that shared state back
 * for the checks.
 */
#include "VendorTestSupport.h"

#include "platform/core/UserDefaults.h"
#include "storage/AIVendorSettings.h"
#include "storage/Global.h"
#include "storage/KeychainStore.h"
#include "storage/Settings.h"

namespace quillmar::test {

VendorTest::VendorTest() {
    reset();
    LLMService::Environment environment;
    // The service gets plain pointers to fixture members, so it must not be used after the fixture
    // is gone.
    environment.mcp = &mcp;
    environment.codex = &codex;
    environment.showAlert = [this](const QString& title, const QString& text) {
        alerts.append(title + ": " + text);
    };
    service = std::make_shared<LLMService>(std::move(environment));
}

VendorTest::~VendorTest() {
    reset();
}

void VendorTest::reset() {
    Global::configuredVendors().clear();
    // Built-in vendors are long-lived shared objects, so their secrets are cleared in place while
    // custom vendors are simply dropped.
    for (const auto& vendor : Global::builtInVendors()) {
        vendor->apiKey.clear();
        vendor->agentEnvironment.clear();
        vendor->tmpAuthKey.reset();
        vendor->tmpAuthExpiresAt.reset();
        vendor->copilotTokenType.reset();
        vendor->copilotTokenScope.reset();
    }
    LLMService::vendorKeychain().clear();
    const auto defaults = UserDefaults::standard();
    for (const char* key :
         {"ai_vendors", "default_vendor", "default_vendor_options", "vendor_models",
          "github_web_host", "github_api_host", "github_copilot_client_id"}) {
        static_cast<void>(defaults->removeObject(QString::fromLatin1(key)));
    }
}

std::shared_ptr<VendorModel> VendorTest::builtIn(const QString& id) const {
    for (const auto& vendor : Global::builtInVendors()) {
        if (vendor->id == id) {
            return vendor;
        }
    }
    return nullptr;
}

// A missing secret and an empty one both give an empty string.
QString VendorTest::storedSecret(const QString& vendorID) {
    return LLMService::vendorKeychain()
        .get(QStringLiteral("quillmar_") + vendorID + QStringLiteral("_secret"))
        .value_or(QString());
}

QStringList VendorTest::storedVendorIDs() {
    QStringList ids;
    for (const auto& vendor : Settings::aiVendors()) {
        ids.append(vendor->id);
    }
    return ids;
}

} // namespace quillmar::test
