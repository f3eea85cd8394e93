#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <memory>

// In-memory ring of the last 100,000 pieces of debug output. There is no log
// file. A message is stored as pieces of at most 100 bytes of UTF-8; only the
// first piece carries the message's line number, the others carry
// kContinuation.
//
// Thread safety: append() may be called from any thread; it is serialised by
// the logger's mutex. A reader locks mutex() while it reads entries and
// counters. msgReceived() is emitted on the logging thread.
class Logger : public QObject
{
    Q_OBJECT
public:
    static constexpr int kEntryCount = 100000;
    static constexpr int kPieceBytes = 100;
    static constexpr quint64 kContinuation = ~quint64(0);

    struct Entry
    {
        quint64 line;
        char text[kPieceBytes];
    };

    Logger();
    ~Logger() override;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    static Logger* instance();

    void append(const QString& message);

    // REQUIRES: mutex() held when other threads may log.
    quint64 lineCount() const { return m_lineCount; }
    quint64 storedCount() const { return m_storedCount; }
    quint64 pieceCount() const { return m_pieceCount; }
    quint32 writeIndex() const { return m_writeIndex; }
    const Entry& entry(quint32 index) const { return m_entries[index]; }
    QMutex* mutex() const { return &m_mutex; }

    // The text of one entry (up to its first zero byte), decoded from UTF-8.
    QString entryText(quint32 index) const;

signals:
    void msgReceived();

private:
    std::unique_ptr<Entry[]> m_entries;
    quint64 m_lineCount = 0;
    quint64 m_storedCount = 0;
    quint64 m_pieceCount = 0;
    quint32 m_writeIndex = 0;
    mutable QMutex m_mutex;
};

// Installed by main with qInstallMessageHandler. Debug messages go to the
// logger's ring; every message then reaches the handler that was installed
// before (Qt's default one, kept during static initialisation).
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The handler that was installed before the program replaced it.
QtMessageHandler previousMessageHandler();
// Replaces the handler that messageHandler chains to. Call before other
// threads log (the handler pointer is not synchronised).
void setPreviousMessageHandler(QtMessageHandler handler);

// Writes "ERROR-" + text or "WARNING-" + text to the debug log (the log page
// colours the line by its prefix).
void logError(const QString& text);
void logWarning(const QString& text);
