/*
 * Checks the store for secrets against a real Secret Service keyring, including what it reports
 * about each request. A store puts its prefix before the key to form the account name, and each
 * request leaves a result code and a record of its parameters that the tests read afterwards. The
 * keyring outlives a single store object, so the fixture clears it around each test. One test uses
 * a second client to show that items of other programs are left alone.
 */
#include "storage/KeychainStore.h"
#include "support/LockedKeyring.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Runs secret-tool, the Secret Service's own command-line client, as another
// program would; returns its standard output.
QByteArray secretTool(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.write(input);
    // secret-tool reads the secret to the end of its input when storing, so without closing the
    // channel it would keep waiting.
    tool.closeWriteChannel();
    // An ASSERT would not compile here, since it returns without a value and this function returns
    // one.
    EXPECT_TRUE(tool.waitForFinished(test::hangGuardMs));
    return tool.readAllStandardOutput();
}

class KeychainStoreTest : public testing::Test {
protected:
    // The result is ignored on purpose: clear returns false with itemNotFound when there is
    // nothing to remove, which is the normal case here.
    void SetUp() override { KeychainStore().clear(); }
    void TearDown() override { KeychainStore().clear(); }
};

TEST_F(KeychainStoreTest, SetReplacesTheValueOfAKey) {
    KeychainStore store;
    // The value comes first and the key second, both as strings, so swapped arguments would
    // compile.
    ASSERT_TRUE(store.set(QStringLiteral("first"), QStringLiteral("quillmar_open_ai_secret")));
    ASSERT_TRUE(store.set(QStringLiteral("sk-ünïcode"), QStringLiteral("quillmar_open_ai_secret")));
    EXPECT_EQ(store.lastResultCode(), KeychainStatus::success);

    EXPECT_EQ(store.get(QStringLiteral("quillmar_open_ai_secret")), QStringLiteral("sk-ünïcode"));
    EXPECT_EQ(store.lastResultCode(), KeychainStatus::success);

    ASSERT_TRUE(store.set(QString(), QStringLiteral("quillmar_open_ai_secret")));
    // An empty value is still a stored item: get returns an optional holding an empty string, not
    // nullopt.
    EXPECT_EQ(store.get(QStringLiteral("quillmar_open_ai_secret")), QString());
}

TEST_F(KeychainStoreTest, PrefixesSeparateStoresButClearRemovesBoth) {
    KeychainStore plain;
    KeychainStore passwords(QStringLiteral("secret-content-password:"));
    ASSERT_TRUE(plain.set(QStringLiteral("plain"), QStringLiteral("note")));
    ASSERT_TRUE(passwords.set(QStringLiteral("remembered"), QStringLiteral("note")));

    EXPECT_EQ(plain.get(QStringLiteral("note")), QStringLiteral("plain"));
    EXPECT_EQ(passwords.get(QStringLiteral("note")), QStringLiteral("remembered"));
    // A prefix is no barrier, just part of the account name: the store without a prefix reaches
    // the same item through the full key.
    EXPECT_EQ(plain.get(QStringLiteral("secret-content-password:note")),
              QStringLiteral("remembered"));

    ASSERT_TRUE(passwords.deleteItem(QStringLiteral("note")));
    EXPECT_FALSE(passwords.get(QStringLiteral("note")).has_value());
    EXPECT_EQ(plain.get(QStringLiteral("note")), QStringLiteral("plain"));

    ASSERT_TRUE(passwords.set(QStringLiteral("again"), QStringLiteral("other")));
    // clear ignores the prefix, so calling it on one store also removes the items of the others,
    // here the password under "other".
    ASSERT_TRUE(plain.clear());
    EXPECT_FALSE(plain.get(QStringLiteral("note")).has_value());
    EXPECT_FALSE(passwords.get(QStringLiteral("other")).has_value());
}

// A write the keyring refuses reports why and leaves the stored value alone.
TEST_F(KeychainStoreTest, AFailedWriteKeepsTheOldValue) {
    KeychainStore store;
    ASSERT_TRUE(store.set(QStringLiteral("old"), QStringLiteral("quillmar_custom_secret")));
    {
        // The keyring is locked just for this block, because the read after it needs access again.
        const test::LockedKeyring locked;
        EXPECT_FALSE(store.set(QStringLiteral("new"), QStringLiteral("quillmar_custom_secret")));
        EXPECT_NE(store.lastResultCode(), KeychainStatus::success);
        EXPECT_FALSE(keychainStatusDescription(store.lastResultCode()).isEmpty());
    }
    EXPECT_EQ(store.get(QStringLiteral("quillmar_custom_secret")), QStringLiteral("old"));
}

TEST_F(KeychainStoreTest, BoolsAreStoredAsOneByte) {
    KeychainStore store;
    ASSERT_TRUE(store.setBool(true, QStringLiteral("yes")));
    ASSERT_TRUE(store.setBool(false, QStringLiteral("no")));
    ASSERT_TRUE(store.setData(QByteArray(), QStringLiteral("empty")));
    ASSERT_TRUE(store.setData(QByteArray("\2", 1), QStringLiteral("two")));

    EXPECT_EQ(store.getBool(QStringLiteral("yes")), true);
    EXPECT_EQ(store.getBool(QStringLiteral("no")), false);
    // Of the stored bytes tested, only 1 reads as true; 2 reads as false. Data without a byte
    // gives nullopt, just like a missing key.
    EXPECT_EQ(store.getBool(QStringLiteral("two")), false);
    EXPECT_EQ(store.getBool(QStringLiteral("empty")), std::nullopt);
    EXPECT_EQ(store.getBool(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(store.getData(QStringLiteral("yes")), QByteArray("\1", 1));
    EXPECT_EQ(store.get(QStringLiteral("yes")), QString(QChar(1)));
    // This is a string of one NUL character, which differs from an empty string.
    EXPECT_EQ(store.get(QStringLiteral("no")), QString(QChar(0)));
}

TEST_F(KeychainStoreTest, ReportsTheStatusOfFailedRequests) {
    KeychainStore store;
    EXPECT_FALSE(store.get(QStringLiteral("missing")).has_value());
    EXPECT_EQ(store.lastResultCode(), KeychainStatus::itemNotFound);
    EXPECT_FALSE(store.deleteItem(QStringLiteral("missing")));
    EXPECT_EQ(store.lastResultCode(), KeychainStatus::itemNotFound);
    EXPECT_FALSE(store.clear());
    EXPECT_EQ(store.lastResultCode(), KeychainStatus::itemNotFound);

    // The bytes FF and FE never occur in UTF-8. The item is found but cannot become text, so the
    // status is invalidEncoding and not itemNotFound, and getData still returns the raw bytes.
    const QByteArray notUtf8("\xff\xfe\x41", 3);
    ASSERT_TRUE(store.setData(notUtf8, QStringLiteral("binary")));
    EXPECT_FALSE(store.get(QStringLiteral("binary")).has_value());
    EXPECT_EQ(store.lastResultCode(), KeychainStatus::invalidEncoding);
    EXPECT_EQ(store.getData(QStringLiteral("binary")), notUtf8);
    EXPECT_EQ(store.lastResultCode(), KeychainStatus::success);
}

TEST_F(KeychainStoreTest, TextThatCannotBeEncodedIsNotSent) {
    KeychainStore store;
    ASSERT_TRUE(store.set(QStringLiteral("old"), QStringLiteral("key")));
    const auto before = store.lastQueryParameters();

    // A lone surrogate has no UTF-8 form. The call fails before a request goes out, so both the
    // recorded parameters and the stored value stay as they were.
    EXPECT_FALSE(store.set(QString(QChar(0xD800)), QStringLiteral("key")));
    EXPECT_EQ(store.lastQueryParameters(), before);
    EXPECT_EQ(store.get(QStringLiteral("key")), QStringLiteral("old"));
}

TEST_F(KeychainStoreTest, RequestsAreRecordedWithoutTheSecret) {
    using namespace KeychainStoreConstants;
    KeychainStore store(QStringLiteral("p:"));
    EXPECT_FALSE(store.lastQueryParameters().has_value());

    ASSERT_TRUE(store.set(QStringLiteral("hunter2"), QStringLiteral("k"),
                          KeychainStoreAccessOptions::accessibleAlways));
    QVariantMap added = *store.lastQueryParameters();
    EXPECT_EQ(added.value(account()), QStringLiteral("p:k"));
    EXPECT_EQ(added.value(label()), QStringLiteral("Quillmar"));
    EXPECT_EQ(added.value(service()), QStringLiteral("com.corvantis.Quillmar"));
    // The record shows accessibleAlways as afterFirstUnlock.
    EXPECT_EQ(added.value(accessible()), QStringLiteral("afterFirstUnlock"));
    EXPECT_FALSE(added.contains(valueData()));
    // Searches the other values as well, in case the secret had slipped in under a different name.
    for (const QVariant& value : added) {
        EXPECT_FALSE(value.toString().contains(QStringLiteral("hunter2")));
    }
    // Options that were never set are absent from the record, not present with an empty value.
    EXPECT_FALSE(added.contains(synchronizable()));
    EXPECT_FALSE(added.contains(accessGroup()));

    store.setSynchronizable(true);
    store.setAccessGroup(QStringLiteral("group"));
    ASSERT_TRUE(store.set(QStringLiteral("hunter2"), QStringLiteral("k")));
    EXPECT_EQ(store.lastQueryParameters()->value(synchronizable()), true);
    // The access option counts for one call: the earlier accessibleAlways is not carried over, and
    // leaving it out gives whenUnlocked.
    EXPECT_EQ(store.lastQueryParameters()->value(accessible()), QStringLiteral("whenUnlocked"));
    EXPECT_EQ(store.lastQueryParameters()->value(accessGroup()), QStringLiteral("group"));

    ASSERT_TRUE(store.get(QStringLiteral("k")).has_value());
    const QVariantMap copied = *store.lastQueryParameters();
    // A read matches items whether synchronizable or not, hence "any" although the store has it
    // set to true.
    EXPECT_EQ(copied.value(synchronizable()), QStringLiteral("any"));
    EXPECT_EQ(copied.value(returnData()), true);
    EXPECT_EQ(copied.value(matchLimit()), QStringLiteral("one"));
    EXPECT_FALSE(copied.contains(label()));
}

// Another program's item with the very same service and account attribute
// values, stored under its own schema, is neither read nor removed.
TEST_F(KeychainStoreTest, NeverTouchesAnotherProgramsSecret) {
    // secret-tool expects attributes as alternating names and values.
    const QStringList attributes{QStringLiteral("service"),
                                 QStringLiteral("com.corvantis.Quillmar"),
                                 QStringLiteral("account"), QStringLiteral("shared")};
    secretTool(QStringList{QStringLiteral("store"), QStringLiteral("--label=Other program")} +
                   attributes,
               "foreign");
    ASSERT_EQ(secretTool(QStringList{QStringLiteral("lookup")} + attributes), "foreign");

    KeychainStore store;
    EXPECT_FALSE(store.get(QStringLiteral("shared")).has_value());
    EXPECT_EQ(store.lastResultCode(), KeychainStatus::itemNotFound);
    EXPECT_FALSE(store.deleteItem(QStringLiteral("shared")));
    // Storing under the same account must add an item of our own, not overwrite the foreign one;
    // it also gives clear something to remove, so that it succeeds.
    ASSERT_TRUE(store.set(QStringLiteral("ours"), QStringLiteral("shared")));
    ASSERT_TRUE(store.clear());

    EXPECT_EQ(secretTool(QStringList{QStringLiteral("lookup")} + attributes), "foreign");
    // The fixture's clear does not reach this item, so the test has to remove it itself.
    secretTool(QStringList{QStringLiteral("clear")} + attributes);
}

} // namespace
} // namespace quillmar
