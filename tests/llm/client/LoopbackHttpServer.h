#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <vector>

namespace quillmar::test {

// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks. Each request
// is handed to the handler with an exchange through which the test answers:
// at once, in pieces, later, or never. Bodies end when the connection closes
// (no length, no chunking), so every piece written reaches the client as
// written. Lives on the thread that creates it.
class LoopbackHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray& name) const;
    };

    class Exchange {
    public:
        const Request& request() const { return request_; }
        // Status line and headers; "Connection: close" is added.
        void sendHead(int status, const QList<QPair<QByteArray, QByteArray>>& headers = {});
        void sendBody(const QByteArray& bytes);
        void close();
        // Head, body and close in one go.
        void respond(int status, const QByteArray& contentType, const QByteArray& body);
        // A whole redirect answer to location, then close.
        void redirect(int status, const QByteArray& location);
        bool isOpen() const;

    private:
        friend class LoopbackHttpServer;
        Request request_;
        QPointer<QTcpSocket> socket_;
    };

    using Handler = std::function<void(const std::shared_ptr<Exchange>&)>;

    explicit LoopbackHttpServer(Handler handler);

    quint16 port() const { return server_.serverPort(); }
    QByteArray baseUrl() const;
    // Every request received so far, in arrival order.
    const std::vector<Request>& requests() const { return requests_; }
    // The exchanges of requests not yet closed, oldest first.
    std::vector<std::shared_ptr<Exchange>> openExchanges() const;
    // Receives the next request and hands it to the handler without running
    // the event loop, so that nothing queued or timed on this thread (a
    // client's time-out, say) runs before the request is in. False when none
    // came within timeoutMs.
    bool receiveRequestBlocking(int timeoutMs);

private:
    void accept();
    void readFrom(QTcpSocket* socket);

    Handler handler_;
    QTcpServer server_;
    std::vector<Request> requests_;
    std::vector<std::shared_ptr<Exchange>> exchanges_;
};

} // namespace quillmar::test
