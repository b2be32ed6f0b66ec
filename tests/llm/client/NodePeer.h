#pragma once

#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quillmar::test {

// The npm packages the tests talk to, installed by `npm ci` in tests/.
QString nodeModulesPath();
// Fails the running test (with the reason) when node or the package is missing.
bool requireNodePackage(const QString& package);
// Runs node with the arguments and QUILLMAR_NODE_MODULES set; returns its
// standard output, or an empty array after failing the test.
QByteArray runNode(const QStringList& arguments, int timeoutMs = hangGuardMs);

} // namespace quillmar::test
