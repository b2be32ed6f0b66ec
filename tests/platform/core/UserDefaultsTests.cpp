#include "platform/core/BackgroundFileWriter.h"
#include "platform/core/UserDefaults.h"
#include "support/BackgroundPoolGate.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QPoint>
#include <QStandardPaths>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using quillmar::BackgroundFileWriter;
using quillmar::UserDefaults;
using quillmar::UserDefaultsError;
using quillmar::test::BackgroundPoolGate;
using quillmar::test::TemporaryFolder;

namespace {

class UserDefaultsTest : public testing::Test {
protected:
    QString path() const { return folder.filePath("config/defaults.json"); }
    TemporaryFolder folder;
};

} // namespace

TEST_F(UserDefaultsTest, HandWrittenValuesKeepTheirJsonTypesAcrossARewrite) {
    folder.write("config/defaults.json",
                 R"({"size": 13.0, "name": "13", "count": 13, "flag": true,
                     "list": [1, "a", null], "map": {"k": 2.5}})");
    {
        UserDefaults defaults(path());
        EXPECT_FALSE(defaults.loadError());
        EXPECT_EQ(defaults.objectForKey("size").typeId(), QMetaType::Double);
        EXPECT_EQ(defaults.objectForKey("name").typeId(), QMetaType::QString);
        EXPECT_EQ(defaults.objectForKey("count").typeId(), QMetaType::LongLong);
        EXPECT_EQ(defaults.doubleForKey("count"), 13.0);
        EXPECT_EQ(defaults.integerForKey("size"), std::nullopt);
        EXPECT_EQ(defaults.doubleForKey("name"), std::nullopt);
        EXPECT_EQ(defaults.stringForKey("size"), std::nullopt);
        EXPECT_EQ(defaults.boolForKey("flag"), true);
        EXPECT_EQ(defaults.arrayForKey("list")->size(), 3);
        EXPECT_EQ(defaults.stringArrayForKey("list"), std::nullopt);
        EXPECT_EQ(defaults.dictionaryForKey("map")->value("k").toDouble(), 2.5);
        ASSERT_TRUE(defaults.setObject("other", true));
    }
    UserDefaults reread(path());
    EXPECT_EQ(reread.objectForKey("size").typeId(), QMetaType::Double);
    EXPECT_EQ(reread.doubleForKey("size"), 13.0);
    EXPECT_EQ(reread.stringForKey("name"), "13");
    EXPECT_EQ(reread.integerForKey("count"), 13);
    EXPECT_EQ(reread.arrayForKey("list")->at(2).typeId(), QMetaType::Nullptr);
    EXPECT_EQ(reread.boolForKey("other"), true);
}

TEST_F(UserDefaultsTest, EveryKindOfValueSurvivesARestart) {
    const QDateTime date = QDateTime::fromString("2026-03-04T05:06:07.089Z", Qt::ISODateWithMs);
    const QByteArray data("\x00\xff{\"a\"}", 7);
    {
        UserDefaults defaults(path());
        ASSERT_TRUE(defaults.setObject("bool", false));
        ASSERT_TRUE(defaults.setObject("int", 42));
        ASSERT_TRUE(defaults.setObject("double", 24.0));
        ASSERT_TRUE(defaults.setObject("string", "24"));
        ASSERT_TRUE(defaults.setObject("date", date));
        ASSERT_TRUE(defaults.setObject("data", data));
        ASSERT_TRUE(defaults.setObject("strings", QStringList{"a", "b"}));
        ASSERT_TRUE(defaults.setObject(
            "map", QVariantMap{{"nested", QVariantList{1, QVariantMap{{"x", "y"}}}}}));
        // In memory a value reads as it will after a restart.
        EXPECT_EQ(defaults.stringArrayForKey("strings"), QStringList({"a", "b"}));
        EXPECT_EQ(defaults.integerForKey("int"), 42);
    }
    UserDefaults defaults(path());
    EXPECT_EQ(defaults.boolForKey("bool"), false);
    EXPECT_EQ(defaults.integerForKey("int"), 42);
    EXPECT_EQ(defaults.objectForKey("double").typeId(), QMetaType::Double);
    EXPECT_EQ(defaults.stringForKey("string"), "24");
    EXPECT_EQ(defaults.dateForKey("date"), date);
    EXPECT_EQ(defaults.dataForKey("data"), data);
    EXPECT_EQ(defaults.stringForKey("data"), std::nullopt);
    EXPECT_EQ(defaults.stringArrayForKey("strings"), QStringList({"a", "b"}));
    const QVariantList nested = defaults.dictionaryForKey("map")->value("nested").toList();
    ASSERT_EQ(nested.size(), 2);
    EXPECT_EQ(nested[1].toMap().value("x").toString(), "y");
}

TEST_F(UserDefaultsTest, RemovedKeysAreGoneAfterARestart) {
    {
        UserDefaults defaults(path());
        ASSERT_TRUE(defaults.setObject("a", 1));
        ASSERT_TRUE(defaults.setObject("b", 2));
        ASSERT_TRUE(defaults.removeObject("a"));
        ASSERT_TRUE(defaults.setObject("b", QVariant()));
    }
    UserDefaults defaults(path());
    EXPECT_FALSE(defaults.objectForKey("a").isValid());
    EXPECT_FALSE(defaults.objectForKey("b").isValid());
}

TEST_F(UserDefaultsTest, ValuesWithoutAJsonFormAreRefused) {
    UserDefaults defaults(path());
    for (const QVariant& value : {QVariant(std::nan("")), QVariant(INFINITY),
                                  QVariant(QPoint(1, 2)), QVariant(QVariantList{1, QPoint()})}) {
        const auto result = defaults.setObject("bad", value);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, UserDefaultsError::Kind::UnsupportedValue);
    }
    EXPECT_FALSE(defaults.objectForKey("bad").isValid());
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(UserDefaultsTest, AnUnparsableFileIsMovedAsideAtTheFirstChangeNeverOverwritten) {
    const QByteArray broken = R"({"interface_base_font_size": 14,)";
    folder.write("config/defaults.json", broken);
    folder.write("config/defaults.json.unreadable", "an older broken file");

    UserDefaults defaults(path());
    ASSERT_TRUE(defaults.loadError());
    EXPECT_EQ(defaults.loadError()->kind, UserDefaultsError::Kind::UnparsableFile);
    EXPECT_FALSE(defaults.objectForKey("interface_base_font_size").isValid());
    EXPECT_EQ(folder.read("config/defaults.json"), broken);

    ASSERT_TRUE(defaults.setObject("hide_hub", false));
    EXPECT_EQ(folder.read("config/defaults.json.unreadable"), "an older broken file");
    EXPECT_EQ(folder.read("config/defaults.json.unreadable.1"), broken);
    EXPECT_EQ(UserDefaults(path()).boolForKey("hide_hub"), false);
}

TEST_F(UserDefaultsTest, AFileThatCannotBeReadRefusesWrites) {
    QDir().mkpath(path()); // a folder where the file should be
    UserDefaults defaults(path());
    ASSERT_TRUE(defaults.loadError());
    EXPECT_EQ(defaults.loadError()->kind, UserDefaultsError::Kind::UnreadableFile);
    EXPECT_FALSE(defaults.setObject("a", 1));
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(UserDefaultsTest, ConcurrentWritersAllLand) {
    UserDefaults defaults(path());
    std::vector<std::thread> writers;
    for (int thread = 0; thread < 4; ++thread) {
        writers.emplace_back([&defaults, thread] {
            for (int index = 0; index < 25; ++index) {
                defaults.setObject(QStringLiteral("k%1_%2").arg(thread).arg(index), index);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    UserDefaults reread(path());
    for (int thread = 0; thread < 4; ++thread) {
        for (int index = 0; index < 25; ++index) {
            EXPECT_EQ(reread.integerForKey(QStringLiteral("k%1_%2").arg(thread).arg(index)), index);
        }
    }
}

// A change holds in memory at once while its file is written in the
// background; a write that fails there is reported, and the value stays.
TEST_F(UserDefaultsTest, AChangeHoldsAtOnceAndAFailedWriteIsReported) {
    std::mutex mutex;
    std::vector<UserDefaultsError> reported;
    UserDefaults::setWriteFailureReporter([&](const UserDefaultsError& error) {
        const std::lock_guard lock(mutex);
        reported.push_back(error);
    });
    UserDefaults defaults(path());
    {
        const BackgroundPoolGate busy(BackgroundFileWriter::shared().threadPool());
        ASSERT_TRUE(defaults.setObject("a", 1));
        EXPECT_EQ(defaults.integerForKey("a"), 1);
        EXPECT_FALSE(QFile::exists(path()));
        // The folder gives way to a file before the write comes.
        ASSERT_TRUE(QDir(folder.filePath("config")).removeRecursively());
        folder.write("config", "not a folder");
    }
    BackgroundFileWriter::shared().flush();
    UserDefaults::setWriteFailureReporter(nullptr);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].kind, UserDefaultsError::Kind::WriteFailed);
    EXPECT_TRUE(reported[0].description.contains(path()));
    EXPECT_EQ(defaults.integerForKey("a"), 1);
}

TEST(UserDefaultsStandard, LivesInTheConfigFolderAndCanBeReplaced) {
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        "/com.corvantis.Quillmar/defaults.json";
    EXPECT_EQ(UserDefaults::standard()->filePath(), expected);

    TemporaryFolder folder;
    auto replacement = std::make_shared<UserDefaults>(folder.filePath("defaults.json"));
    UserDefaults::setStandard(replacement);
    EXPECT_EQ(UserDefaults::standard(), replacement);
    UserDefaults::setStandard(nullptr);
    EXPECT_EQ(UserDefaults::standard()->filePath(), expected);
}
