#include "platform/core/OpenSslCleanup.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// QTest hands a click with modifiers straight to the widget, and the
// application then takes those keys as held down until its next key or mouse
// event. No test leaves them held for the next one, where a selection made in
// code would toggle a row instead of choosing it.
class ModifierKeysLetGo : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        if (QGuiApplication::keyboardModifiers() == Qt::NoModifier) {
            return;
        }
        QWidget receiver;
        QTest::keyRelease(&receiver, Qt::Key_Control, Qt::NoModifier);
    }
};

} // namespace

// Tests of views need a QApplication; scripts/test-session.sh runs them on the
// offscreen platform.
int main(int argc, char** argv) {
    quillmar::leaveOpenSslCleanupToProcessExit();
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ModifierKeysLetGo);
    return RUN_ALL_TESTS();
}
