#pragma once

#include "platform/core/NotificationCenter.h"

#include <QObject>
#include <QStringList>
#include <gtest/gtest.h>

namespace quillmar::test {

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
