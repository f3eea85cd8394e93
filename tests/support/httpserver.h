#pragma once

// A small HTTP/1.1 server for tests that stand in for a web service. It
// listens on 127.0.0.1 only, on a port the system picks, answers from canned
// replies and accepts a bounded number of requests (later connections are
// closed unanswered). Each connection carries one request and is closed after
// the answer. It runs on the thread that created it: tests that block that
// thread on a request must do so in a local event loop (NetworkClient does).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

namespace vxltest {

struct HttpRequest
{
    QByteArray method;
    QByteArray path; // with the query, as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct HttpReply
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    // The body goes out in this many pieces, one every chunkIntervalMs
    // (the Content-Length is announced up front).
    int chunks = 1;
    int chunkIntervalMs = 0;
    // Read the request and never answer (the connection stays open).
    bool silent = false;
    // Keep the answer until release() is called.
    bool held = false;

    static HttpReply json(const QByteArray& body, int status = 200);
};

class HttpServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpServer(int maxRequests = 32, QObject* parent = nullptr);
    ~HttpServer() override;

    // Starts listening on 127.0.0.1, port 0. False on failure.
    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    // Reply for an exact path (query included). Unknown paths get 404.
    void setReply(const QByteArray& path, const HttpReply& reply);
    // Decides every reply when set (paths set with setReply are then unused).
    void setHandler(std::function<HttpReply(const HttpRequest&)> handler);

    QList<HttpRequest> requests() const { return m_requests; }
    int requestCount() const { return m_requests.size(); }

    // Held answers, in the order their requests arrived.
    int heldCount() const { return m_held.size(); }
    // Sends the held answer at `index` (removing it from the list).
    void release(int index);

    // A port on 127.0.0.1 that nothing listens on (taken and freed again).
    static quint16 closedPort();

signals:
    void requestReceived(const QByteArray& path);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const HttpReply& reply);

    static constexpr int maxHeaderBytes = 64 * 1024;
    static constexpr int maxBodyBytes = 4 * 1024 * 1024;

    QTcpServer m_server;
    const int m_maxRequests;
    int m_connections = 0;
    QHash<QByteArray, HttpReply> m_replies;
    std::function<HttpReply(const HttpRequest&)> m_handler;
    QList<HttpRequest> m_requests;
    QList<QPair<QPointer<QTcpSocket>, HttpReply>> m_held;
};

} // namespace vxltest
