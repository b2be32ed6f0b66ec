#include "support/HeldProgram.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmar::test {

HeldProgram::HeldProgram(const QString& name, const QString& holdWord) {
    const QByteArray gate = QFile::encodeName(folder_.filePath(QStringLiteral("gate")));
    ::mkfifo(gate.constData(), 0600);
    // The gate is opened for reading and writing first, which does not
    // wait for a writer, so that once the run is known to have started a
    // writer finds it there. The process id goes to a file of its own name
    // first and is renamed, so it is never read half written. Reading the
    // gate blocks until a line is written to it.
    const QString started = folder_.filePath(QStringLiteral("started"));
    const QString script = QStringLiteral("#!/bin/sh\n"
                                          "case \"$*\" in\n"
                                          "*'%1'*)\n"
                                          "  exec 3<>'%3'\n"
                                          "  echo $$ > '%2.new' && /bin/mv '%2.new' '%2'\n"
                                          "  read line <&3\n"
                                          "  ;;\n"
                                          "esac\n"
                                          "exit 1\n")
                               .arg(holdWord, started, QFile::decodeName(gate));
    const QString program = folder_.write(name, script.toUtf8());
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

HeldProgram::~HeldProgram() {
    open();
}

bool HeldProgram::waitUntilStarted(int timeoutMs) {
    return waitUntil(
        [&] {
            pid_ = pid_t(folder_.read(QStringLiteral("started")).trimmed().toLongLong());
            return pid_ > 0;
        },
        timeoutMs);
}

bool HeldProgram::isRunning() const {
    if (pid_ <= 0) {
        return false;
    }
    // "pid (name) state ...": an ended process that is not yet reaped is a
    // zombie ("Z").
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid_));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state < line.size() && line[state] != 'Z';
}

void HeldProgram::open() {
    // Without a run holding the gate open the open fails at once, and
    // nothing is held.
    const QByteArray gate = QFile::encodeName(folder_.filePath(QStringLiteral("gate")));
    const int writer = ::open(gate.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
        (void)::write(writer, "\n", 1);
        ::close(writer);
    }
}

} // namespace quillmar::test
