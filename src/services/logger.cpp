#include "services/logger.h"

#include <QDebug>
#include <QMutexLocker>
#include <cstring>

namespace {
// Taken during static initialisation, before main installs messageHandler.
QtMessageHandler s_previousHandler = qInstallMessageHandler(nullptr);
} // namespace

QtMessageHandler previousMessageHandler()
{
    return s_previousHandler;
}

void setPreviousMessageHandler(QtMessageHandler handler)
{
    s_previousHandler = handler;
}

Logger::Logger()
    : m_entries(new Entry[kEntryCount]())
{
}

Logger::~Logger() = default;

Logger* Logger::instance()
{
    static Logger logger;
    return &logger;
}

void Logger::append(const QString& message)
{
    const QByteArray utf8 = message.toUtf8();
    QMutexLocker lock(&m_mutex);
    ++m_lineCount;
    // An empty message still takes one (blank) entry so that its line shows.
    const int size = utf8.size();
    const int pieces = size == 0 ? 1 : (size + kPieceBytes - 1) / kPieceBytes;
    for (int k = 0; k < pieces; ++k) {
        Entry& e = m_entries[m_writeIndex];
        e.line = k == 0 ? m_lineCount : kContinuation;
        const int offset = k * kPieceBytes;
        const int n = qMin(kPieceBytes, size - offset);
        if (n > 0)
            std::memcpy(e.text, utf8.constData() + offset, size_t(n));
        std::memset(e.text + qMax(n, 0), 0, size_t(kPieceBytes - qMax(n, 0)));
        m_writeIndex = m_writeIndex + 1 == quint32(kEntryCount) ? 0 : m_writeIndex + 1;
        ++m_pieceCount;
        if (++m_storedCount > quint64(kEntryCount))
            m_storedCount = kEntryCount;
    }
}

QString Logger::entryText(quint32 index) const
{
    const Entry& e = m_entries[index];
    return QString::fromUtf8(e.text, int(strnlen(e.text, kPieceBytes)));
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg) {
        Logger* logger = Logger::instance();
        logger->append(message);
        emit logger->msgReceived();
    }
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

void logError(const QString& text)
{
    qDebug().noquote() << QStringLiteral("ERROR-") + text;
}

void logWarning(const QString& text)
{
    qDebug().noquote() << QStringLiteral("WARNING-") + text;
}
