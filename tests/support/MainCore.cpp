#include "platform/core/OpenSslCleanup.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests of headless code run inside a QCoreApplication so that queued calls,
// timers and signals behave as they do in the application.
int main(int argc, char** argv) {
    quillmar::leaveOpenSslCleanupToProcessExit();
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
