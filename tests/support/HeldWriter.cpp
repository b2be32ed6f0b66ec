#include "support/HeldWriter.h"

#include "support/TestSupport.h"

namespace quillmar::test {

HeldWriter::HeldWriter(const QString& path) {
    // The file is descriptor 3 for as long as the shell runs; each line read
    // from standard input is appended to it, and "wrote" tells it is there.
    shell_.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("exec 3>>\"$1\" || exit 1\n"
                                 "echo opened\n"
                                 "while IFS= read -r line; do\n"
                                 "  printf '%s\\n' \"$line\" >&3 && echo wrote\n"
                                 "done\n"),
                  QStringLiteral("sh"), path});
}

HeldWriter::~HeldWriter() {
    close();
}

bool HeldWriter::waitForWord(const QByteArray& word) {
    bool said = false;
    waitUntil([&] {
        while (!said && shell_.canReadLine()) {
            said = shell_.readLine().trimmed() == word;
        }
        return said || shell_.state() == QProcess::NotRunning;
    });
    return said;
}

bool HeldWriter::waitUntilOpen() {
    return shell_.waitForStarted(hangGuardMs) && waitForWord("opened");
}

bool HeldWriter::append(const QString& line) {
    shell_.write((line + u'\n').toUtf8());
    return waitForWord("wrote");
}

bool HeldWriter::close() {
    if (shell_.state() == QProcess::NotRunning) {
        return true;
    }
    shell_.closeWriteChannel();
    return waitUntil([&] { return shell_.state() == QProcess::NotRunning; });
}

} // namespace quillmar::test
