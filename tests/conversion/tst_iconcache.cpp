#include "chunk/blockstate.h"
#include "conversion/blockconversiontable.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockrenderers.h"
#include "conversion/conversiontableset.h"
#include "dbfixture.h"
#include "services/appsettings.h"
#include "testsupport.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The icon list and the cached icon and map-colour indices under many
// threads at once (run in the sanitizer build).
namespace {

std::atomic<int> iconRenders{0};
std::atomic<int> topRenders{0};

QPixmap picture(const QColor& colour)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return QPixmap::fromImage(image);
}

class CountingIcons : public BlockIconRenderer
{
public:
    QPixmap renderIcon(int, const QString&, const QString&, const QString&, quint8) override
    {
        ++iconRenders;
        return picture(Qt::red);
    }
};

class CountingTops : public BlockTopRenderer
{
public:
    QPixmap renderTop(const BlockState&, quint32, quint32, quint32) override
    {
        ++topRenders;
        return picture(QColor(0, 0, 200));
    }
};

// Runs `work(i)` on `count` threads released together.
void together(int count, const std::function<void(int)>& work)
{
    QSemaphore ready;
    QSemaphore go;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back(QThread::create([&, i] {
            ready.release();
            go.acquire();
            work(i);
        }));
        threads.back()->start();
    }
    ready.acquire(count);
    go.release(count);
    for (auto& t : threads)
        QVERIFY(t->wait(120000));
}

} // namespace

class TestIconCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString dir = vxltest::makeTempDir("workdir");
        AppSettings::instance()->setValue("paths/workingDir", dir);
        QVERIFY(QDir().mkpath(dir + "/APP/database"));
        QVERIFY(vxltest::writeFile(BlockDatabase::databasePath(), nbtbuild::encode(dbfixture::database())));
        BlockDatabase::setRendererFactories([] { return new CountingIcons; }, [] { return new CountingTops; });
    }

    void cleanupTestCase()
    {
        BlockDatabase::setRendererFactories({}, {});
        BlockDatabase::instance()->load();
    }

    void appendAndReadAtOnce()
    {
        BlockDatabase* db = BlockDatabase::instance();
        db->load();
        const int perThread = 10000;
        const int writers = 4;
        // What each index was given, stored by its writer once addIcon returned.
        std::vector<std::atomic<quint32>> given(writers * perThread + 1);
        for (auto& g : given)
            g = 0;
        std::atomic<int> wrong{0};
        std::atomic<int> reads{0};
        together(8, [&](int t) {
            if (t < writers) {
                for (int i = 0; i < perThread; ++i) {
                    MetaPixmap icon;
                    const quint32 value = 0xff000000u | (quint32(t) << 16) | quint32(i);
                    icon.color = QColor::fromRgba(value);
                    const int index = db->addIcon(icon);
                    if (index < 1 || index >= int(given.size()))
                        ++wrong;
                    else
                        given[index] = value;
                }
                return;
            }
            quint32 seed = quint32(t) * 2654435761u;
            for (int i = 0; i < perThread; ++i) {
                seed = seed * 1103515245u + 12345u;
                const int count = db->iconCount();
                const int index = count > 1 ? 1 + int(seed % quint32(count - 1)) : 0;
                const MetaPixmap icon = db->icon(index);
                if (index == 0)
                    continue;
                // The writer stores the value right after its append returns.
                while (given[index].load() == 0)
                    QThread::yieldCurrentThread();
                if (icon.color.rgba() != given[index].load())
                    ++wrong;
                ++reads;
            }
        });
        QCOMPARE(wrong.load(), 0);
        QVERIFY(reads.load() > 0);
        QCOMPARE(db->iconCount(), writers * perThread + 1);
        for (int index = 1; index < db->iconCount(); ++index)
            QCOMPARE(db->icon(index).color.rgba(), given[index].load());
    }

    void oneRenderPerEntry()
    {
        BlockDatabase* db = BlockDatabase::instance();
        for (int round = 0; round < 20; ++round) {
            db->load();
            iconRenders = 0;
            topRenders = 0;
            auto* render = static_cast<BlockConversionTable*>(db->renderTables(0)->tables.at(0).value("blocks"));
            const BlockState stone = BlockState::fromNameStates("stone", "");
            std::vector<int> colours(8, -2);
            std::vector<int> icons(8, -2);
            together(8, [&](int t) {
                const BlockState* out = render->convert(stone, 255);
                colours[t] = out ? out->mapColor : -3;
                LookupTable::Entry* entry = db->iconIndex(1, "blocks", "stone", "", -1, 255).get();
                icons[t] = entry ? entry->icon.load() : -3;
            });
            QCOMPARE(topRenders.load(), 1);
            QCOMPARE(iconRenders.load(), 1);
            for (int t = 0; t < 8; ++t) {
                QCOMPARE(colours[t], colours[0]);
                QCOMPARE(icons[t], icons[0]);
            }
            QVERIFY(colours[0] > 0);
            QVERIFY(icons[0] > 0);
            QVERIFY(colours[0] != icons[0]);
            QCOMPARE(db->iconCount(), 3);
            QCOMPARE(render->find(stone, 255)->mapColor.load(), colours[0]);
        }
    }
};

VXL_TEST_MAIN(TestIconCache)
#include "tst_iconcache.moc"
