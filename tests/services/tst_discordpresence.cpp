#include "services/discordpresence.h"
#include "testsupport.h"

#include <QDateTime>
#include <QTimer>

namespace {

// Records what the presence asks of it; answers with configurable results.
struct FakeState
{
    int createResult = DiscordBackend::Ok;
    int updateResult = DiscordBackend::Ok;
    QList<qint64> createdWith;
    QList<DiscordActivity> activities;
    int callbacksRun = 0;
};

class FakeBackend : public DiscordBackend
{
public:
    explicit FakeBackend(FakeState* state) : m_state(state) {}
    int create(qint64 applicationId) override
    {
        m_state->createdWith << applicationId;
        return m_state->createResult;
    }
    void updateActivity(const DiscordActivity& activity, ResultCallback done) override
    {
        m_state->activities << activity;
        // Like the real client, the outcome arrives while callbacks run.
        m_pending << [done, result = m_state->updateResult] { done(result); };
    }
    void runCallbacks() override
    {
        ++m_state->callbacksRun;
        const auto pending = std::exchange(m_pending, {});
        for (const auto& call : pending)
            call();
    }

private:
    FakeState* m_state;
    QList<std::function<void()>> m_pending;
};

} // namespace

class TestDiscordPresence : public QObject
{
    Q_OBJECT
private slots:
    void connectedPresenceShowsTheProgram()
    {
        FakeState state;
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        DiscordPresence presence(std::make_unique<FakeBackend>(&state));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        QVERIFY(!presence.isDisabled());
        QCOMPARE(state.createdWith, QList<qint64>{DiscordPresence::applicationId});
        QVERIFY(presence.startTime() >= before && presence.startTime() <= after);

        const QList<QTimer*> timers = presence.findChildren<QTimer*>();
        QCOMPARE(timers.size(), 1);
        QVERIFY(timers.at(0)->isActive());
        QCOMPARE(timers.at(0)->interval(), 1000);
        QVERIFY(!timers.at(0)->isSingleShot());

        // Construction announces the program with empty details.
        QCOMPARE(state.activities.size(), 1);
        const DiscordActivity first = state.activities.at(0);
        QCOMPARE(first.details, QByteArray());
        QCOMPARE(first.largeImage, QByteArray("logo"));
        QCOMPARE(first.largeText, QByteArray("Voxelry"));
        QCOMPARE(first.startTimeMs, presence.startTime());

        // A later update keeps the start time: elapsed time counts from program start.
        presence.updateActivity("Converting a world");
        QCOMPARE(state.activities.size(), 2);
        QCOMPARE(state.activities.at(1).details, QByteArray("Converting a world"));
        QCOMPARE(state.activities.at(1).startTimeMs, first.startTimeMs);

        // The timer drives the backend's callbacks.
        QTRY_VERIFY_WITH_TIMEOUT(state.callbacksRun >= 1, 30000);
    }

    void detailsAreCutToTheFieldSize_data()
    {
        QTest::addColumn<QByteArray>("details");
        QTest::addColumn<QByteArray>("sent");
        const QByteArray a126(126, 'a');
        const QByteArray eAcute = QString(QChar(0xE9)).toUtf8(); // 2 bytes
        const QByteArray euro = QString(QChar(0x20AC)).toUtf8(); // 3 bytes
        QTest::newRow("short") << QByteArray("NBT editing a world") << QByteArray("NBT editing a world");
        QTest::newRow("exactly 127") << QByteArray(127, 'b') << QByteArray(127, 'b');
        QTest::newRow("200 ASCII") << QByteArray(200, 'c') << QByteArray(127, 'c');
        QTest::newRow("two-byte char across the end") << a126 + eAcute << a126;
        QTest::newRow("three-byte char across the end") << a126.left(125) + euro << a126.left(125);
        QTest::newRow("multi-byte char ending at 127") << a126.left(125) + eAcute + "tail"
                                                       << a126.left(125) + eAcute;
    }

    void detailsAreCutToTheFieldSize()
    {
        QFETCH(QByteArray, details);
        QFETCH(QByteArray, sent);
        FakeState state;
        DiscordPresence presence(std::make_unique<FakeBackend>(&state));
        presence.updateActivity(details);
        QCOMPARE(state.activities.size(), 2);
        QCOMPARE(state.activities.at(1).details, sent);
        QVERIFY(state.activities.at(1).details.size() <= DiscordActivity::maxDetailsBytes);
    }

    void failedUpdateIsOnlyLogged()
    {
        FakeState state;
        state.updateResult = 5;
        vxltest::LogCapture log;
        DiscordPresence presence(std::make_unique<FakeBackend>(&state));
        presence.runCallbacks();
        QCOMPARE(log.count(QStringLiteral("Discord Update Activity Error: 5")), 1);

        state.updateResult = DiscordBackend::Ok;
        log.clear();
        presence.updateActivity("Pruning a world");
        presence.runCallbacks();
        QCOMPARE(log.count(QStringLiteral("Discord")), 0);
    }

    void unavailableDiscordLeavesThePresenceInert_data()
    {
        QTest::addColumn<bool>("systemBackend");
        QTest::newRow("backend fails to start") << false;
        QTest::newRow("this system's backend") << true;
    }

    void unavailableDiscordLeavesThePresenceInert()
    {
        QFETCH(bool, systemBackend);
        FakeState state;
        state.createResult = DiscordBackend::NotRunning;
        vxltest::LogCapture log;
        DiscordPresence presence(systemBackend ? nullptr : std::make_unique<FakeBackend>(&state));

        QVERIFY(presence.isDisabled());
        QVERIFY(presence.findChildren<QTimer*>().isEmpty());
        presence.updateActivity("NBT editing a world");
        presence.runCallbacks();
        QCOMPARE(state.activities.size(), 0);
        QCOMPARE(state.callbacksRun, 0);
        QCOMPARE(log.count(QStringLiteral("Discord")), 0);
        if (!systemBackend)
            QCOMPARE(state.createdWith.size(), 1);
    }
};

VXL_TEST_MAIN(TestDiscordPresence)
#include "tst_discordpresence.moc"
