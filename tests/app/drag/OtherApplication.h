#pragma once

#include <QProcess>

namespace quillmar::test {

// Another program with a small window of its own in a corner of the screen,
// which the window manager gives the focus when it shows. While it runs, the
// application under test is inactive, and the next click into its window
// activates that window first, as when a person comes from another program.
// It is this test program, started again in a mode of its own.
class OtherApplication {
public:
    OtherApplication() = default;
    ~OtherApplication();
    OtherApplication(const OtherApplication&) = delete;
    OtherApplication& operator=(const OtherApplication&) = delete;

    // Starts it and waits until the application under test has lost the
    // focus to it; false when that did not happen.
    bool takeFocus();

    // Whether this process is the other program, and its main function.
    static bool isThisProcess();
    static int run(int argc, char** argv);

private:
    QProcess process_;
};

} // namespace quillmar::test
