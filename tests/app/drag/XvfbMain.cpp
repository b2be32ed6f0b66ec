#include "OtherApplication.h"
#include "platform/core/OpenSslCleanup.h"

#include <QApplication>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Tests where real pointer input matters run on a private X server with a
// window manager, as on a desktop: the window manager frames the windows and
// hands out the focus, so that a click into a window of another program first
// activates that window. Both start before the application object, so that Qt
// connects to them through xcb, and stop when the tests end.

namespace {

// Starts Xvfb; its display (":<number>") is empty when it did not start.
pid_t startServer(std::string& display) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        std::perror("pipe");
        return -1;
    }
    const pid_t server = fork();
    if (server == 0) {
        close(pipeFds[0]);
        const std::string fd = std::to_string(pipeFds[1]);
        // Without auto-repeat ("-r"): a busy machine may hold a pressed key
        // down past the repeat delay, and the server would then type it twice.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1440x900x24", "-nolisten",
               "tcp", "-r", static_cast<char*>(nullptr));
        std::perror("Xvfb");
        _exit(127);
    }
    close(pipeFds[1]);
    // Xvfb writes its display number and a line break once it takes clients.
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeFds[0]);
    display = number.empty() ? std::string() : ":" + number;
    return server;
}

// Starts openbox on the display in DISPLAY and returns once it manages the
// screen: it runs its start-up command only then, and that command leaves a
// mark. -1 when it did not start.
pid_t startWindowManager() {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "quillmar-wm-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return -1;
    }
    const std::string mark = folder + "/managing";
    const std::string startup = "touch " + mark;
    const pid_t manager = fork();
    if (manager == 0) {
        // Its notes about menus and themes are no test output.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool managing = false;
    while (!managing && std::chrono::steady_clock::now() < deadline &&
           waitpid(manager, nullptr, WNOHANG) == 0) {
        managing = fs::exists(mark);
        if (!managing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    fs::remove_all(folder);
    if (!managing) {
        kill(manager, SIGTERM);
        waitpid(manager, nullptr, 0);
        return -1;
    }
    return manager;
}

void stop(pid_t process) {
    if (process > 0) {
        kill(process, SIGTERM);
        waitpid(process, nullptr, 0);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (quillmar::test::OtherApplication::isThisProcess()) {
        return quillmar::test::OtherApplication::run(argc, argv);
    }
    std::string display;
    const pid_t server = startServer(display);
    if (display.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        stop(server);
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Every machine that runs the tests has it (scripts/install-deps.sh).
    const pid_t manager = startWindowManager();
    if (manager < 0) {
        std::fprintf(stderr, "the window manager (openbox) did not start\n");
        stop(server);
        return 1;
    }
    int result = 0;
    {
        quillmar::leaveOpenSslCleanupToProcessExit();
        QApplication application(argc, argv);
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    stop(manager);
    stop(server);
    return result;
}
