#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace quillmar::test {

// A folder that exists for one test and is removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder();
    QString path() const { return directory_.path(); }
    // Absolute path of a name inside the folder.
    QString filePath(const QString& name) const { return directory_.filePath(name); }
    // Writes bytes to a path inside the folder, creating parent folders.
    QString write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir directory_;
};

// Runs the event loop until the condition holds or the time-out passes;
// returns whether the condition held. Used instead of sleeping.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// Runs the event loop until it has turned once: what was queued before the
// call has run.
bool waitForNextTurn();

// Path of a file beside the sources of the running test program.
#ifdef QUILLMAR_TEST_DATA_DIR
inline QString testDataPath(const QString& relativePath) {
    return QStringLiteral(QUILLMAR_TEST_DATA_DIR "/") + relativePath;
}
#endif

} // namespace quillmar::test
