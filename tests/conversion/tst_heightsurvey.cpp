// The plan for an output of fixed height: which worlds are raised by
// default, which are cut, and what the finished page says about it.

#include "chunk/conversionoptions.h"
#include "chunk/versioninfo.h"
#include "conversion/heightsurvey.h"
#include "testsupport.h"

#include <QtTest>

namespace {

HeightRange range(int low, int high)
{
    HeightRange r;
    r.add(low >> 4);
    r.add(high >> 4);
    return r;
}

} // namespace

class TestHeightSurvey : public QObject
{
    Q_OBJECT
private slots:
    void plan_data()
    {
        QTest::addColumn<int>("inputEdition");
        QTest::addColumn<int>("outputEdition");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("netherHigh"); // -1: no Nether
        QTest::addColumn<bool>("askedRaise");
        QTest::addColumn<bool>("raise");
        QTest::addColumn<bool>("addBedrock");
        QTest::addColumn<QString>("cutBelow"); // "low high" or empty
        QTest::addColumn<QString>("cutAbove");
        QTest::addColumn<QString>("cutNether");
        QTest::newRow("fits as it is") << 0 << 4 << 0 << 127 << -1 << false << false << true << "" << "" << "";
        QTest::newRow("superflat below 0: raised") << 0 << 3 << -64 << -49 << -1 << false << true << false << ""
                                                   << "" << "";
        QTest::newRow("Bedrock input below 0: raised")
            << 1 << 2 << -64 << 100 << -1 << false << true << false << "" << "" << "";
        QTest::newRow("top at 191 still fits raised")
            << 0 << 4 << -64 << 191 << -1 << false << true << false << "" << "" << "";
        QTest::newRow("from -64 to 319: cut both ways")
            << 0 << 4 << -64 << 319 << -1 << false << false << true << "-64 -1" << "256 319" << "";
        QTest::newRow("asked to raise a tall world: the top is cut")
            << 0 << 4 << -64 << 319 << -1 << true << true << true << "" << "192 319" << "";
        QTest::newRow("below -64: cut below even raised")
            << 0 << 4 << -80 << 10 << -1 << false << false << true << "-80 -1" << "" << "";
        QTest::newRow("Nether roof above 127") << 0 << 3 << 0 << 60 << 255 << false << false << true << "" << ""
                                               << "128 255";
        QTest::newRow("Java output: nothing planned")
            << 0 << 0 << -64 << -49 << -1 << false << false << true << "" << "" << "";
    }

    void plan()
    {
        QFETCH(int, inputEdition);
        QFETCH(int, outputEdition);
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(int, netherHigh);
        QFETCH(bool, askedRaise);
        QFETCH(bool, raise);
        QFETCH(bool, addBedrock);
        QFETCH(QString, cutBelow);
        QFETCH(QString, cutAbove);
        QFETCH(QString, cutNether);
        HeightRange ranges[3] = {range(low, high), HeightRange(), HeightRange()};
        if (netherHigh >= 0)
            ranges[1] = range(0, netherHigh);
        ConversionOptions options;
        options.raise = askedRaise;
        const VersionInfo output = outputEdition == 0 ? versionInfoFromName(0, "1.20.5 (Latest)")
                                                      : versionInfoFromName(outputEdition, "TU73 (Latest)");
        const HeightFit fit = HeightFit::plan(ranges, options, inputEdition, output);
        QCOMPARE(fit.raise, raise);
        QCOMPARE(fit.addBedrock, addBedrock);
        QCOMPARE(fit.raisedByDefault, raise && !askedRaise);
        const auto text = [](const HeightRange& r) {
            return r.any ? QStringLiteral("%1 %2").arg(r.low).arg(r.high) : QString();
        };
        QCOMPARE(text(fit.cutBelow), cutBelow);
        QCOMPARE(text(fit.cutAbove), cutAbove);
        QCOMPARE(text(fit.cutNetherAbove), cutNether);
        // The finished page says something exactly when something is cut,
        // and offers the raise only where it keeps the lowest blocks.
        const QString words = fit.text(QStringLiteral("Wii U"));
        QCOMPARE(words.isEmpty(), !fit.cuts());
        QCOMPARE(words.contains(QStringLiteral("\"Raise\"")), fit.cutBelow.any && fit.cutBelow.low >= -64);
    }

    // A console input is never raised: the depth fixer moves only Java
    // Edition and Bedrock worlds.
    void consoleInputIsNotRaised()
    {
        HeightRange ranges[3] = {range(0, 255), HeightRange(), HeightRange()};
        const HeightFit fit =
            HeightFit::plan(ranges, ConversionOptions(), EDITION_PS3, versionInfoFromName(4, "TU73 (Latest)"));
        QVERIFY(!fit.raise);
        QVERIFY(!fit.cuts());
    }
};

VXL_TEST_MAIN(TestHeightSurvey)
#include "tst_heightsurvey.moc"
