#pragma once

#include "support/TestSupport.h"

#include <QString>
#include <sys/types.h>

namespace quillmar::test {

// A stand-in for a program that a tool runs (the search tool's "rg"), alone in
// a folder to put first on a search path. Run with an argument that contains
// holdWord, it notes that it started and waits until the test opens its gate;
// run without, it ends at once with status 1 (for rg: nothing found). A test
// holds a tool in the middle of its wait with it, and sees whether the tool
// stopped the program. The gate is opened on destruction.
class HeldProgram {
public:
    HeldProgram(const QString& name, const QString& holdWord);
    ~HeldProgram();
    HeldProgram(const HeldProgram&) = delete;
    HeldProgram& operator=(const HeldProgram&) = delete;

    QString folder() const { return folder_.path(); }
    // Waits until a held run has started; false when none did in time.
    bool waitUntilStarted(int timeoutMs = 20000);
    // Whether the held run that started is still running.
    bool isRunning() const;
    // Lets a held run end.
    void open();

private:
    TemporaryFolder folder_;
    pid_t pid_ = 0;
};

} // namespace quillmar::test
