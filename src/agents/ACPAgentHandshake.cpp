#include "agents/ACPAgentHandshake.h"

#include <QCoreApplication>

namespace quillmar {

QString ACPAgentHandshake::displayText() const {
    QString name = agentName;
    if (name.isEmpty()) {
        //: Settings > AI vendor, agent test result
        name = QCoreApplication::translate("ACPAgentService", "ACP agent");
    }
    if (!agentVersion.isEmpty()) {
        name += u' ' + agentVersion;
    }
    //: Settings > AI vendor, agent test result: agent name and version, ACP protocol version
    return QCoreApplication::translate("ACPAgentService", "%1 (protocol v%2)")
        .arg(name, QString::number(protocolVersion));
}

} // namespace quillmar
