#pragma once

class QNetworkReply;
class QObject;

namespace quillmar {

// Ends a reply its receiver no longer wants: no signal of it reaches receiver
// again, a transfer still running is aborted, and the reply is deleted once
// control is back in the event loop (it may be the sender of the signal being
// handled). Null is allowed.
void dropReply(QNetworkReply* reply, QObject* receiver);

} // namespace quillmar
