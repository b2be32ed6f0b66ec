#include "Xdotool.h"

#include "support/TestSupport.h"

#include <QProcess>

namespace quillmar::test {

bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace quillmar::test
