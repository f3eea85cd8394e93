#include "httpserver.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace vxltest {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

HttpReply HttpReply::json(const QByteArray& body, int status)
{
    HttpReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

HttpServer::HttpServer(int maxRequests, QObject* parent)
    : QObject(parent)
    , m_maxRequests(maxRequests)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 HttpServer::port() const
{
    return m_server.serverPort();
}

QString HttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void HttpServer::setReply(const QByteArray& path, const HttpReply& reply)
{
    m_replies.insert(path, reply);
}

void HttpServer::setHandler(std::function<HttpReply(const HttpRequest&)> handler)
{
    m_handler = std::move(handler);
}

quint16 HttpServer::closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void HttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (++m_connections > m_maxRequests) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void HttpServer::onReadyRead(QTcpSocket* socket)
{
    // The whole request is kept in the socket's buffer until it is complete.
    const QByteArray pending = socket->peek(socket->bytesAvailable());
    const int headerEnd = pending.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (pending.size() > maxHeaderBytes)
            socket->abort();
        return;
    }
    HttpRequest request;
    const QList<QByteArray> lines = pending.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3) {
        socket->abort();
        return;
    }
    request.method = first.at(0);
    request.path = first.at(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    bool ok = true;
    const int length = request.headers.value("content-length", "0").toInt(&ok);
    if (!ok || length < 0 || length > maxBodyBytes) {
        socket->abort();
        return;
    }
    if (pending.size() < headerEnd + 4 + length)
        return;
    request.body = pending.mid(headerEnd + 4, length);
    socket->read(headerEnd + 4 + length);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    HttpReply reply;
    if (m_handler)
        reply = m_handler(request);
    else if (m_replies.contains(request.path))
        reply = m_replies.value(request.path);
    else
        reply = HttpReply::json("{\"status\":false,\"message\":\"no such path\"}", 404);
    m_requests.append(request);
    emit requestReceived(request.path);

    if (reply.silent)
        return;
    if (reply.held) {
        m_held.append({QPointer<QTcpSocket>(socket), reply});
        return;
    }
    answer(socket, reply);
}

void HttpServer::release(int index)
{
    if (index < 0 || index >= m_held.size())
        return;
    const auto held = m_held.takeAt(index);
    if (held.first)
        answer(held.first, held.second);
}

void HttpServer::answer(QTcpSocket* socket, const HttpReply& reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    const int chunks = qMax(1, reply.chunks);
    if (chunks == 1 || reply.chunkIntervalMs <= 0) {
        socket->write(reply.body);
        socket->disconnectFromHost();
        return;
    }
    // Trickle the body: the piece sizes differ by at most one byte.
    auto* timer = new QTimer(socket);
    timer->setInterval(reply.chunkIntervalMs);
    auto sent = std::make_shared<int>(0);
    const QByteArray body = reply.body;
    connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body, chunks] {
        const int index = *sent;
        const int from = int(qint64(body.size()) * index / chunks);
        const int to = int(qint64(body.size()) * (index + 1) / chunks);
        socket->write(body.mid(from, to - from));
        if (++*sent == chunks) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start();
}

} // namespace vxltest
