/*
 * Finds the npm packages of the tests and runs Node scripts with them. Problems become failures of
 * the running test, and the caller gets a plain value back and decides whether to go on.
 */
#include "NodePeer.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace quillmar::test {

QString nodeModulesPath() {
    return QStringLiteral(QUILLMAR_SOURCE_DIR "/tests/node_modules");
}

bool requireNodePackage(const QString& package) {
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) {
        ADD_FAILURE() << "node is not installed; scripts/install-deps.sh installs it";
        return false;
    }
    // A scoped name such as @dwmkerr/mock-llm holds a slash of its own and so names two nested
    // directories.
    const QString packageJson =
        nodeModulesPath() + u'/' + package + QStringLiteral("/package.json");
    if (!QFile::exists(packageJson)) {
        ADD_FAILURE() << "npm package " << package.toStdString() << " is missing under "
                      << nodeModulesPath().toStdString() << "; run npm ci in tests/";
        return false;
    }
    return true;
}

QByteArray runNode(const QStringList& arguments, int timeoutMs) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMAR_NODE_MODULES"), nodeModulesPath());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("node"), arguments);
    // waitForFinished() is false after a timeout and also when node could not be started, so the
    // exit code is read only for a process that ended.
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0) {
        ADD_FAILURE() << "node " << arguments.join(u' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return "[]";
    }
    return process.readAllStandardOutput();
}

} // namespace quillmar::test
