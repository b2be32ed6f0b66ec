/*
 * Checks when the user is asked before a key goes to a vendor over plain HTTP, and how long the
 * answer lasts. Each test builds consent objects whose question callback gives a fixed answer and
 * notes what was asked. A second object over the same defaults stands for a restart of the
 * application, so memory and stored settings can be told apart.
 */
#include "assistant/PlainHttpKeyConsent.h"
#include "platform/core/UserDefaults.h"
#include "storage/Settings.h"
#include "storage/VendorModel.h"
#include "support/TestSupport.h"

#include <future>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

class PlainHttpKeyConsentTests : public testing::Test {
protected:
    // The standard defaults are global, so each test gets its own file in its own temporary folder
    // and no answer carries over from another test.
    void SetUp() override {
        UserDefaults::setStandard(
            std::make_shared<UserDefaults>(folder.path() + QStringLiteral("/defaults.json")));
    }
    void TearDown() override { UserDefaults::setStandard(nullptr); }

    // The callback writes to the fixture's list, so questions from all objects made in one test
    // add up in the order they were asked.
    PlainHttpKeyConsent consent(bool answer) {
        return PlainHttpKeyConsent([this, answer](const VendorModel& vendor, const QString& host) {
            questions.append(vendor.id + u' ' + host);
            return answer;
        });
    }

    static VendorModel vendor(const QString& id) {
        VendorModel model;
        model.id = id;
        return model;
    }

    TemporaryFolder folder;
    QStringList questions;
};

TEST_F(PlainHttpKeyConsentTests, AYesIsAskedOncePerVendorAndHostAndKept) {
    PlainHttpKeyConsent first = consent(true);
    EXPECT_TRUE(first.allows(vendor("lan"), "192.168.1.20"));
    EXPECT_TRUE(first.allows(vendor("lan"), "192.168.1.20"));
    EXPECT_EQ(questions, QStringList{"lan 192.168.1.20"});
    // The host is part of the option's name, which is why a yes for one address says nothing about
    // another.
    EXPECT_EQ(Settings::defaultVendorOption("lan", "plain_http_key_allowed_192.168.1.20"), "true");

    // After a restart the kept answer holds; another host or vendor asks again.
    PlainHttpKeyConsent restarted = consent(true);
    EXPECT_TRUE(restarted.allows(vendor("lan"), "192.168.1.20"));
    EXPECT_TRUE(restarted.allows(vendor("lan"), "box.local"));
    EXPECT_TRUE(restarted.allows(vendor("other"), "192.168.1.20"));
    // The first entry comes from the object before the restart. The restarted one adds only the
    // two new pairs.
    EXPECT_EQ(questions, QStringList({"lan 192.168.1.20", "lan box.local", "other 192.168.1.20"}));
}

TEST_F(PlainHttpKeyConsentTests, ANoHoldsUntilTheApplicationEnds) {
    PlainHttpKeyConsent refusing = consent(false);
    EXPECT_FALSE(refusing.allows(vendor("lan"), "box.local"));
    EXPECT_FALSE(refusing.allows(vendor("lan"), "box.local"));
    // The second refusal came from memory, as nothing is stored for it. That is also why the
    // restarted object below asks again.
    EXPECT_EQ(questions.size(), 1);
    EXPECT_FALSE(Settings::defaultVendorOption("lan", "plain_http_key_allowed_box.local"));

    PlainHttpKeyConsent restarted = consent(true);
    EXPECT_TRUE(restarted.allows(vendor("lan"), "box.local"));
    EXPECT_EQ(questions.size(), 2);
}

TEST_F(PlainHttpKeyConsentTests, AwayFromTheMainThreadNobodyIsAsked) {
    PlainHttpKeyConsent asking = consent(true);
    // The async policy forces a separate thread. The main thread is blocked in get() meanwhile, so
    // a question passed over to it could never be answered.
    EXPECT_FALSE(std::async(std::launch::async, [&] {
                     return asking.allows(vendor("lan"), "box.local");
                 }).get());
    EXPECT_TRUE(questions.isEmpty());
}

} // namespace
} // namespace quillmar::test
