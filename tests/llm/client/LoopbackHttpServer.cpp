#include "LoopbackHttpServer.h"

#include <QDeadlineTimer>
#include <QHostAddress>

namespace quillmar::test {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

QByteArray LoopbackHttpServer::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

void LoopbackHttpServer::Exchange::sendHead(int status,
                                            const QList<QPair<QByteArray, QByteArray>>& headers) {
    if (!socket_)
        return;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket_->write(head);
    socket_->flush();
}

void LoopbackHttpServer::Exchange::sendBody(const QByteArray& bytes) {
    if (!socket_)
        return;
    socket_->write(bytes);
    socket_->flush();
}

void LoopbackHttpServer::Exchange::close() {
    if (socket_)
        socket_->disconnectFromHost();
}

void LoopbackHttpServer::Exchange::respond(int status, const QByteArray& contentType,
                                           const QByteArray& body) {
    // With its length announced, the client never mistakes the closing
    // connection for a cut-off answer and sends the request again.
    sendHead(status,
             {{"Content-Type", contentType}, {"Content-Length", QByteArray::number(body.size())}});
    sendBody(body);
    close();
}

void LoopbackHttpServer::Exchange::redirect(int status, const QByteArray& location) {
    // Its empty body announced, as servers send it: the client reads the
    // answer whole before the connection closes, and never sends the request
    // again as it may when only the closing ends an answer.
    sendHead(status, {{"Location", location}, {"Content-Length", "0"}});
    close();
}

bool LoopbackHttpServer::Exchange::isOpen() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler)
    : handler_(std::move(handler)) {
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
    server_.listen(QHostAddress::LocalHost, 0);
}

QByteArray LoopbackHttpServer::baseUrl() const {
    return "http://127.0.0.1:" + QByteArray::number(port());
}

std::vector<std::shared_ptr<LoopbackHttpServer::Exchange>>
LoopbackHttpServer::openExchanges() const {
    std::vector<std::shared_ptr<Exchange>> open;
    for (const auto& exchange : exchanges_) {
        if (exchange->isOpen())
            open.push_back(exchange);
    }
    return open;
}

bool LoopbackHttpServer::receiveRequestBlocking(int timeoutMs) {
    // Short blocking steps over the listening socket and every connection,
    // as the request may come on any of them.
    constexpr int stepMs = 10;
    const size_t before = requests_.size();
    const QDeadlineTimer deadline(timeoutMs);
    while (requests_.size() == before && !deadline.hasExpired()) {
        // Emits newConnection, which accept() takes.
        server_.waitForNewConnection(stepMs);
        for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) {
            // Emits readyRead, which reads the request and calls the handler.
            if (requests_.size() == before && !socket->property("handled").toBool())
                socket->waitForReadyRead(stepMs);
        }
    }
    return requests_.size() > before;
}

void LoopbackHttpServer::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// Waits for the whole head and, by Content-Length, the whole body; one
// request per connection.
void LoopbackHttpServer::readFrom(QTcpSocket* socket) {
    if (socket->property("handled").toBool())
        return;
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.first(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].first(colon).trimmed();
        const QByteArray value = lines[i].sliced(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    const qsizetype bodyStart = headEnd + 4;
    if (buffer.size() - bodyStart < length)
        return;
    request.body = buffer.sliced(bodyStart, length);
    socket->setProperty("handled", true);
    requests_.push_back(request);
    auto exchange = std::make_shared<Exchange>();
    exchange->request_ = std::move(request);
    exchange->socket_ = socket;
    exchanges_.push_back(exchange);
    handler_(exchange);
}

} // namespace quillmar::test
