#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>

class NetworkThread;
class QNetworkReply;
class QNetworkRequest;

// One HTTP request to a web service, made on the network thread.
//
// Threads: the client moves itself to the network thread when it is built;
// requests and replies are handled there only. get() and post() may be
// called from any thread; with `wait` they block the caller in a local event
// loop (the caller's other events keep running) until finished(). The result
// fields are written on the network thread and may be read by the caller
// once finished() has been delivered.
//
// Every failure ends in finished() with `failed` set and `message` holding
// the text that is (or, for a quiet client, would be) posted with
// Notifs::error. The texts can carry words chosen by the server; whatever
// shows them must show plain text.
//
// Lifetime: one request at a time; a new request clears the results. The
// creator deletes the client after finished() (plain delete from any thread
// is safe; deleting it early abandons the request). The NetworkThread must
// outlive its clients.
class NetworkClient : public QObject
{
    Q_OBJECT
public:
    // A request that receives nothing for this long fails as a network error.
    // A transfer that keeps receiving is never cut, however long it takes.
    static constexpr int defaultTransferTimeoutMs = 30000;
    // Larger replies are abandoned rather than exhaust memory.
    static constexpr qint64 defaultMaxResponseBytes = qint64(512) * 1024 * 1024;

    // `networkThread` must not be null and must outlive the client.
    NetworkClient(NetworkThread* networkThread, bool parseJson, bool noStatusCheck, bool quiet);
    ~NetworkClient() override;

    NetworkClient(const NetworkClient&) = delete;
    NetworkClient& operator=(const NetworkClient&) = delete;

    // Starts a GET of `url` (http or https only). With hasReadyRead the body
    // grows in `response` while it arrives.
    void get(const QString& url, bool wait, bool hasReadyRead);
    // The same as a POST with a JSON body (Content-Type application/json).
    void post(const QString& url, const QByteArray& postData, bool wait, bool hasReadyRead);

    // Take effect on the next request. A time-out of 0 waits without limit.
    void setTransferTimeout(int msecs) { m_transferTimeoutMs = msecs; }
    void setMaxResponseBytes(qint64 bytes) { m_maxResponseBytes = bytes; }

    bool failed = false;
    // The failure text, or the service's own message when it refused.
    QString message;
    // The reply body; empty after a network error.
    QByteArray response;
    // The service's HTTP status; 0 while nothing answered (no connection, a
    // refused one, a time-out before any answer).
    int httpStatus = 0;

    NetworkThread* const networkThread;
    // The body must be a JSON object.
    const bool parseJson;
    // Do not demand the service's boolean "status".
    const bool noStatusCheck;
    // Do not post failures to Notifs.
    const bool quiet;

signals:
    void finished();
    // Bytes of the body received so far and in all (-1 when the service did
    // not say). Emitted on the network thread while the body arrives.
    void downloadProgress(qint64 received, qint64 total);

public slots:
    void handleReply(QNetworkReply* reply);
    void handleReadyRead();
    void _getRequest(const QString& url, bool hasReadyRead);
    void _postRequest(const QString& url, const QByteArray& postData, bool hasReadyRead);

private:
    bool networkThreadStopped();
    void runBlocking(const std::function<void()>& start);
    bool prepareRequest(const QString& url, QNetworkRequest* request);
    void watchReply(QNetworkReply* reply, bool hasReadyRead);
    void fail(const QString& text);
    void checkJsonReply();
    void releaseReply();

    std::atomic<int> m_transferTimeoutMs{defaultTransferTimeoutMs};
    std::atomic<qint64> m_maxResponseBytes{defaultMaxResponseBytes};

    // Network thread only.
    QPointer<QNetworkReply> m_reply;
    QMetaObject::Connection m_replyFinished;
    bool m_tooLarge = false;
    int m_activeTimeoutMs = defaultTransferTimeoutMs;
};
