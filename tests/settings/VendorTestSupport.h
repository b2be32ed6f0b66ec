#pragma once

#include "SettingsTestEnvironment.h"
#include "agents/CodexCLIService.h"
#include "agents/MCPService.h"
#include "assistant/LLMService.h"
#include "storage/VendorModel.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace quillmar::test {

// A Codex front end that keeps every request until the test answers it, so
// the order and timing of answers is the test's to choose.
class HeldCodexCLIService : public CodexCLIService {
public:
    void fetchStatus(std::function<void(const CodexCLIStatus&)> completion) override {
        statusRequests.push_back(std::move(completion));
    }
    void fetchModelIDs(const QString& selected,
                       std::function<void(const QStringList&)> completion) override {
        modelRequests.push_back({selected, std::move(completion)});
    }
    void run(const QStringList& arguments,
             std::function<void(const QString&)> completion) override {
        runs.push_back({arguments, std::move(completion)});
    }

    std::vector<std::function<void(const CodexCLIStatus&)>> statusRequests;
    std::vector<std::pair<QString, std::function<void(const QStringList&)>>> modelRequests;
    std::vector<std::pair<QStringList, std::function<void(const QString&)>>> runs;
};

// Every vendor test starts with no configured vendors, no default vendor, no
// vendor options or cached models, built-in vendors without secrets and an
// empty keychain; alerts are recorded and the LLM service is the test's own.
class VendorTest : public SettingsTest {
protected:
    VendorTest();
    ~VendorTest() override;

    std::shared_ptr<VendorModel> builtIn(const QString& id) const;
    static QString storedSecret(const QString& vendorID);
    static QStringList storedVendorIDs();

    QStringList alerts;
    HeldCodexCLIService codex;
    MCPService mcp{{}};
    std::shared_ptr<LLMService> service;

private:
    static void reset();
};

} // namespace quillmar::test
