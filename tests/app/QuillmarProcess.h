#pragma once

#include "support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace quillmar::test {

// The real quillmar program in a home folder of its own, on the offscreen
// platform and the test session's bus. Killed when still running at the end.
class QuillmarProcess {
public:
    explicit QuillmarProcess(const TemporaryFolder& home) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        environment.insert("XDG_CACHE_HOME", home.filePath(".cache"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    ~QuillmarProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Shows the window on an X display instead of the offscreen platform.
    void useDisplay(const QString& display) {
        QProcessEnvironment environment = process.processEnvironment();
        environment.insert("DISPLAY", display);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        process.setProcessEnvironment(environment);
    }
    void start(const QStringList& arguments = {}) {
        process.start(QStringLiteral(QUILLMAR_BINARY_DIR "/src/app/quillmar"), arguments);
    }
    bool finished() const { return process.state() == QProcess::NotRunning; }

    QProcess process;
};

// Whether a quillmar owns the application's name on the session bus, which
// it does once it has started up.
bool quillmarIsRunning();
// Asks the running quillmar to show its window, or to open the markdown
// files, and waits for the answer, which comes once its start-up has
// finished and its event loop runs.
bool quillmarAnswers(const QStringList& files = {});

} // namespace quillmar::test
