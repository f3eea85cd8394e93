#include "services/logger.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QThread>
#include <vector>

namespace {
// Reads back the messages stored in a logger, joining continuation pieces.
QStringList messages(const Logger& logger)
{
    QStringList out;
    QMutexLocker lock(logger.mutex());
    const quint64 stored = logger.storedCount();
    const quint32 start = quint32((logger.writeIndex() + Logger::kEntryCount - stored) % Logger::kEntryCount);
    QByteArray current;
    bool open = false;
    for (quint64 i = 0; i < stored; ++i) {
        const quint32 idx = quint32((start + i) % Logger::kEntryCount);
        const Logger::Entry& e = logger.entry(idx);
        const QByteArray piece(e.text, int(strnlen(e.text, Logger::kPieceBytes)));
        if (e.line != Logger::kContinuation) {
            if (open)
                out << QString::fromUtf8(current);
            current = piece;
            open = true;
        } else {
            current += piece;
        }
    }
    if (open)
        out << QString::fromUtf8(current);
    return out;
}

int s_previousCalls = 0;
QtMsgType s_previousType = QtDebugMsg;
void countingHandler(QtMsgType type, const QMessageLogContext&, const QString&)
{
    ++s_previousCalls;
    s_previousType = type;
}
} // namespace

class TestLogger : public QObject
{
    Q_OBJECT
private slots:
    void piecesFollowUtf8Length_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("entries");
        QTest::newRow("100 bytes") << QString(100, 'a') << 1;
        QTest::newRow("101 bytes") << QString(101, 'a') << 2;
        QTest::newRow("250 bytes") << QString(250, 'a') << 3;
        QTest::newRow("60 two-byte chars") << QString(60, QChar(0x00e9)) << 2;
        QTest::newRow("empty") << QString() << 1;
    }

    void piecesFollowUtf8Length()
    {
        QFETCH(QString, message);
        QFETCH(int, entries);
        Logger logger;
        logger.append(QStringLiteral("first"));
        logger.append(message);
        QCOMPARE(logger.lineCount(), quint64(2));
        QCOMPARE(logger.pieceCount(), quint64(1 + entries));
        QCOMPARE(logger.writeIndex(), quint32(1 + entries));
        QCOMPARE(logger.entry(1).line, quint64(2));
        for (int k = 1; k < entries; ++k)
            QCOMPARE(logger.entry(quint32(1 + k)).line, Logger::kContinuation);
        QCOMPARE(messages(logger).last(), message);
    }

    void continuationIsZeroFilled()
    {
        Logger logger;
        logger.append(QString(101, 'b'));
        const Logger::Entry& second = logger.entry(1);
        QCOMPARE(second.text[0], 'b');
        for (int i = 1; i < Logger::kPieceBytes; ++i)
            QCOMPARE(int(second.text[i]), 0);
    }

    void ringWrapsAtCapacity()
    {
        Logger logger;
        for (int i = 0; i < Logger::kEntryCount; ++i)
            logger.append(QStringLiteral("m"));
        QCOMPARE(logger.storedCount(), quint64(100000));
        QCOMPARE(logger.writeIndex(), quint32(0));
        QCOMPARE(logger.pieceCount(), quint64(100000));
        logger.append(QStringLiteral("newest"));
        QCOMPARE(logger.storedCount(), quint64(100000));
        QCOMPARE(logger.writeIndex(), quint32(1));
        QCOMPARE(logger.pieceCount(), quint64(100001));
        QCOMPARE(logger.entryText(0), QStringLiteral("newest"));
        QCOMPARE(logger.entry(0).line, quint64(100001));
        // Oldest first: the first stored message is now the second one written.
        QCOMPARE(logger.entry(1).line, quint64(2));
    }

    void handlerStoresOnlyDebugAndAlwaysChains()
    {
        const QtMessageHandler kept = previousMessageHandler();
        QVERIFY(kept != nullptr); // Qt's default handler, taken before main
        setPreviousMessageHandler(countingHandler);
        s_previousCalls = 0;
        Logger* logger = Logger::instance();
        QSignalSpy spy(logger, &Logger::msgReceived);
        const quint64 before = logger->pieceCount();

        QMessageLogContext ctx;
        messageHandler(QtWarningMsg, ctx, QStringLiteral("a warning"));
        QCOMPARE(logger->pieceCount(), before);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(s_previousCalls, 1);
        QCOMPARE(s_previousType, QtWarningMsg);

        messageHandler(QtDebugMsg, ctx, QStringLiteral("WARNING-something"));
        QCOMPARE(logger->pieceCount(), before + 1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(s_previousCalls, 2);
        QCOMPARE(logger->entryText((logger->writeIndex() + Logger::kEntryCount - 1) % Logger::kEntryCount),
                 QStringLiteral("WARNING-something"));
        setPreviousMessageHandler(kept);
    }

    void concurrentMessagesStayWhole()
    {
        Logger logger;
        constexpr int threads = 8;
        constexpr int perThread = 500;
        std::vector<QThread*> workers;
        for (int t = 0; t < threads; ++t) {
            workers.push_back(QThread::create([&logger, t] {
                for (int i = 0; i < perThread; ++i) {
                    // 3-4 pieces each, tagged so that pieces can be checked.
                    const QString tag = QStringLiteral("<%1:%2>").arg(t).arg(i);
                    logger.append(tag + QString(300, QChar('a' + t)) + tag);
                }
            }));
        }
        for (QThread* w : workers)
            w->start();
        for (QThread* w : workers) {
            QVERIFY(w->wait(30000));
            delete w;
        }
        const QStringList all = messages(logger);
        QCOMPARE(all.size(), threads * perThread);
        for (const QString& m : all) {
            const int close = m.indexOf('>');
            const QString tag = m.left(close + 1);
            QVERIFY2(m.endsWith(tag), qPrintable(m.left(40)));
            const QChar fill = m.at(close + 1);
            QCOMPARE(m.count(fill), 300 + (tag.contains(fill) ? 2 * tag.count(fill) : 0));
        }
    }
};

VXL_TEST_MAIN(TestLogger)
#include "tst_logger.moc"
