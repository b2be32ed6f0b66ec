#pragma once

#include "platform/core/NotificationCenter.h"

#include <QObject>
#include <QStringList>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace quillmar::test {

// Collects Qt's warnings while it lives; they are still printed as well.
class QtWarnings {
public:
    QtWarnings();
    ~QtWarnings();
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    QStringList messages;

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text);

    static inline QtWarnings* current_ = nullptr;
    QtMessageHandler previous_;
};

// Every settings test starts from empty preferences on the light "Light"
// theme with no colour overrides and no user sources, and counts the
// notifications the pages post.
class SettingsTest : public testing::Test {
public:
    static void selectTheme(const QString& id);

protected:
    SettingsTest();
    ~SettingsTest() override;

    int posted(const QString& name) const { return static_cast<int>(posted_.count(name)); }

private:
    QObject observer_;
    QStringList posted_;
};

} // namespace quillmar::test
