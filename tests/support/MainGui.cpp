#include "platform/core/OpenSslCleanup.h"

#include <QApplication>
#include <gtest/gtest.h>

// Tests of views need a QApplication; scripts/test-session.sh runs them on the
// offscreen platform.
int main(int argc, char** argv) {
    quillmar::leaveOpenSslCleanupToProcessExit();
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
