/*
 * A Qt Test suite for the settings page. Each test builds a SettingsWidget through Page, then
 * inspects its AppSettingsWidget column: layout order, row texts and kinds, shown values and pixel
 * colours. Simulated clicks drive the rows, and the shared QSettings store is checked in memory,
 * as raw file bytes and through a second reader. initTestCase takes one snapshot of the store and
 * init restores it before every test, so each Page starts from the same values. Every Page spies
 * on updateDebugLog, so tests can count emissions against the rows that changed.
 */
#include "screenshot.h"
#include "app/appsettingswidget.h"
#include "app/appstyle.h"
#include "app/settingswidget.h"
#include "services/appsettings.h"
#include "testsupport.h"
#include "widgets/aboutdialog.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/namedswitcher.h"
#include "widgets/settingsentrywidget.h"
#include "widgets/switcher.h"
#include "widgets/uiscale.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_settingswidget {

namespace {

// Expected description text, compared word for word with the descriptionLabel of the two "Copy ...
// Worlds (Recommended)" rows under the NBT Editor and Converter headings, so any change of wording
// in the page must be copied here.
const QString kCopyBedrock = QStringLiteral(
    "Opened Bedrock worlds are copied before work begins. This is recommended because of LevelDB compaction. "
    "Disable only if the world you're working on is too large to be copied and you know what you're doing. "
    "(All Bedrock worlds in .mcworld format are copied regardless.)");
const QString kCopyJava = QStringLiteral(
    "Opened Java worlds are copied before work begins. Only use this for safety reasons, but is mostly unnecessary.");
// Used only by the first Pruner row; it adds the permanent-deletion warning that kCopyBedrock
// lacks.
const QString kPruneBedrock = QStringLiteral(
    "Opened Bedrock worlds are copied before work begins. Disabling this feature will cause pruned chunks to be "
    "DELETED PERMANENTLY, EVEN WITHOUT SAVING THE WORLD! Disable only if the world you're working on is too large to "
    "be copied and you know what you're doing. (All Bedrock worlds in .mcworld format are copied regardless.)");
const QString kPruneJava = QStringLiteral(
    "Opened Java worlds are copied before work begins. Disabling this feature will cause pruned chunks to be "
    "DELETED PERMANENTLY, EVEN WITHOUT SAVING THE WORLD! Disable only if the world you're working on is too large to "
    "be copied and you know what you're doing.");

// Tests and the page under test read and write this one shared store, so a value set here before a
// Page is built is what that Page loads.
QSettings* store()
{
    return AppSettings::instance();
}

QByteArray storeFile()
{
    // Flushes pending setValue calls first; without this, comparing bytes before and after could
    // miss writes still held in memory. If the file cannot be opened the result is empty, and two
    // failed reads compare equal.
    store()->sync();
    QFile file(store()->fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What another reader of the settings file sees.
QVariant onDisk(const QString& key)
{
    // A fresh IniFormat reader returns values as the strings stored in the file, which is why
    // tests expect "true", "false" or "2" here rather than bool or int.
    QSettings second(store()->fileName(), QSettings::IniFormat);
    return second.value(key);
}

QString text(QWidget* row, const char* name)
{
    // Looks up the label by object name; a missing label yields an empty string, so the comparison
    // fails instead of dereferencing null.
    auto* label = row->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

QStringList optionTexts(SettingsEntryWidget* row)
{
    QStringList out;
    // Switch and folder rows have no namedSwitcher and give an empty list, which matches the
    // QStringList() in their data rows.
    if (row->namedSwitcher)
        for (CustomButton* b : row->namedSwitcher->options())
            out << b->text();
    return out;
}

// A row's value as it shows: a switch's state, a choice's index, a folder's text.
QVariant shown(SettingsEntryWidget* row)
{
    // Kinds follow eachRow's data: 0 is a switch, 1 a choice, and any other kind is read from the
    // line edit.
    switch (row->entryType()) {
    case 0:
        return row->switcher->isChecked();
    case 1:
        return row->namedSwitcher->currentIndex();
    default:
        return row->lineEdit->text();
    }
}

QList<QVariant> allShown(AppSettingsWidget* page)
{
    // Values in rows() order; tests compare two of these snapshots to prove that an action changed
    // no row.
    QList<QVariant> out;
    for (SettingsEntryWidget* row : page->rows())
        out << shown(row);
    return out;
}

SettingsEntryWidget* rowOf(AppSettingsWidget* page, const QString& key)
{
    // Relies on keyOf(i) naming the key of rows().at(i); returns nullptr when no index maps to the
    // key.
    for (int i = 0; i < page->rows().size(); ++i)
        if (AppSettingsWidget::keyOf(i) == key)
            return page->rows().at(i);
    return nullptr;
}

// The widgets of the column top to bottom, as their kinds and texts.
QStringList structure(AppSettingsWidget* page)
{
    QStringList out;
    QLayout* column = page->layout();
    // Walks only the column's own layout items. An item with no widget, such as the trailing
    // stretch, becomes "stretch"; a label with empty text counts as a separator; widgets of any
    // other type are left out.
    for (int i = 0; i < column->count(); ++i) {
        QWidget* w = column->itemAt(i)->widget();
        if (!w)
            out << QStringLiteral("stretch");
        else if (qobject_cast<SettingsEntryWidget*>(w))
            out << QStringLiteral("row");
        else if (auto* button = qobject_cast<CustomButton*>(w))
            out << QStringLiteral("button ") + button->text();
        else if (auto* label = qobject_cast<QLabel*>(w))
            out << (label->text().isEmpty() ? QStringLiteral("separator") : QStringLiteral("heading ") + label->text());
    }
    return out;
}

// The heading above a row.
QString headingOf(AppSettingsWidget* page, SettingsEntryWidget* row)
{
    QString heading;
    QLayout* column = page->layout();
    // Keeps the last non-empty label met before the row. Separators have empty text and do not
    // reset it, so the first row after "separator, heading NBT Editor" gets "NBT Editor". A row
    // that is not a direct layout item gives an empty string.
    for (int i = 0; i < column->count(); ++i) {
        QWidget* w = column->itemAt(i)->widget();
        if (w == row)
            return heading;
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
            heading = label->text();
    }
    return QString();
}

bool near(QRgb px, const QColor& c, int tolerance)
{
    // Alpha is ignored. Example: with tolerance 2, pixel (0x25, 0x28, 0x30) is near (0x23, 0x28,
    // 0x30) because the red difference is exactly 2.
    return qAbs(qRed(px) - c.red()) <= tolerance && qAbs(qGreen(px) - c.green()) <= tolerance
        && qAbs(qBlue(px) - c.blue()) <= tolerance;
}

int countNear(const QImage& img, const QRect& area, const QColor& c, int tolerance)
{
    int n = 0;
    // The area is clipped to the image, so a rectangle that sticks out is only partly counted.
    // QRect's right and bottom are inclusive, hence <=: a 10x2 area at the origin tests 20 pixels.
    for (int y = qMax(0, area.top()); y <= qMin(img.height() - 1, area.bottom()); ++y)
        for (int x = qMax(0, area.left()); x <= qMin(img.width() - 1, area.right()); ++x)
            n += near(img.pixel(x, y), c, tolerance);
    return n;
}

QRect in(QWidget* w, QWidget* ancestor)
{
    // Gives the widget's rectangle in the ancestor's coordinates, which are also the pixel
    // coordinates of an image grabbed from that ancestor.
    return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
}

// One page for the length of a scope. Members are destroyed in reverse order, so the spy goes
// before the widget it watches.
struct Page
{
    std::unique_ptr<SettingsWidget> widget = std::make_unique<SettingsWidget>();
    std::unique_ptr<QSignalSpy> debugUpdates;
    Page()
    {
        // The widget is built by its member initializer before this body runs, so the spy misses
        // emissions made during construction and counts only those from showing onward.
        debugUpdates = std::make_unique<QSignalSpy>(widget.get(), &SettingsWidget::updateDebugLog);
        widget->resize(800, 600);
        widget->show();
        // Lets pending show and layout events run, so sizes are settled before a test reads
        // geometry.
        QCoreApplication::processEvents();
    }
    AppSettingsWidget* column() const { return widget->appSettings(); }
};

} // namespace

class TestSettingsWidget : public QObject
{
    Q_OBJECT
    QMap<QString, QVariant> m_seeded;

private slots:
    void initTestCase()
    {
        // Drawn as the program draws it.
        QApplication::setStyle(new AppStyle);
        addApplicationFonts();
        // Fails the suite if the store is empty at startup, since every later test starts from
        // this snapshot.
        for (const QString& key : store()->allKeys())
            m_seeded.insert(key, store()->value(key));
        QVERIFY(!m_seeded.isEmpty());
    }

    // Each test starts from the store as the first start seeds it.
    void init()
    {
        // Puts the scale back to 1.0 before each test; the separator check compares heights
        // against uiScale().
        setUiScaleFactors(1.0f, 1.0f);
        // Clearing first also removes keys that a failed test left behind, such as
        // network/webApiUrl when a check fails before its remove runs.
        store()->clear();
        for (auto it = m_seeded.cbegin(); it != m_seeded.cend(); ++it)
            store()->setValue(it.key(), it.value());
        // Written to disk now, so the byte baselines taken by storeFile start from the restored
        // state.
        store()->sync();
    }

    void headingsRowsAndSeparatorsInOrder()
    {
        Page page;
        // Twelve rows under General, three under NBT Editor, three under Converter and two under
        // Pruner make the 20 rows that eachRow indexes.
        const QStringList expected = {
            "heading General",   "row", "row", "row", "row", "row", "row", "row", "row", "row", "row", "row", "row",
            "separator",         "heading NBT Editor", "row", "row", "row",
            "separator",         "heading Converter", "row", "row", "row",
            "separator",         "heading Pruner", "row", "row",
            "separator",         "button About & Licenses", "stretch"};
        QCOMPARE(structure(page.column()), expected);
        const auto separators = page.column()->findChildren<QLabel*>(QStringLiteral("separator"));
        QCOMPARE(separators.size(), 4);
        // Each separator is exactly as tall as the integer part of uiScale().
        for (QLabel* line : separators)
            QCOMPARE(line->height(), int(uiScale()));
    }

    // With an update service set the "Auto Update" row offers updates as
    // they are; without one (the rows above) it says that none is looked for.
    void autoUpdateRowWithAnUpdateService()
    {
        // Set before the Page is built, because the description is read from the row of a freshly
        // built page. The expected text lacks the no-update-service sentence that eachRow's first
        // row expects.
        store()->setValue(QStringLiteral("network/webApiUrl"), QStringLiteral("http://127.0.0.1:9"));
        Page page;
        QCOMPARE(text(rowOf(page.column(), QStringLiteral("config/autoUpdate")), "descriptionLabel"),
                 QStringLiteral("Automatically update the application when it starts."));
        // Also restored by init's clear, so a failing check above does not leak the key into later
        // tests.
        store()->remove(QStringLiteral("network/webApiUrl"));
    }

    void eachRow_data()
    {
        // Each data tag is the row's 1-based position in rows(); eachRow turns the tag into its
        // index, so tags must stay numeric and in page order.
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("key");
        // The value a row shows when its key is missing from the store.
        QTest::addColumn<QVariant>("fallback");

        const QString general = QStringLiteral("General");
        // This text is what the page shows when network/webApiUrl is not in the store.
        QTest::newRow("1") << general << "Auto Update (Recommended)"
                           << "Automatically update the application when it starts. No update service is set for "
                              "this copy of the application, so it never looks for updates and this switch has no "
                              "effect."
                           << 0 << QStringList()
                           << "config/autoUpdate" << QVariant(true);
        // For choice rows the fallback is an index into the options, so 0 is the first option
        // listed.
        QTest::newRow("2") << general << "Default App" << "Set the default app to open when the application starts."
                           << 1 << QStringList({"No Default", "NBT Editor", "Converter", "Pruner"})
                           << "config/defaultTab" << QVariant(0);
        QTest::newRow("3") << general << "Remember Application Position"
                           << "Open the application at the same position that it was closed." << 0 << QStringList()
                           << "config/rememberGeometry" << QVariant(true);
        QTest::newRow("4") << general << "Scale Factor" << "Make the application appear larger. (Restart required)"
                           << 1 << QStringList({"100% (Normal)", "125%", "150%", "175%", "200%"})
                           << "config/scaleFactor" << QVariant(0);
        QTest::newRow("5") << general << "Remember Previously Visited Directories"
                           << "Open browse dialog windows at the previously visited directories." << 0
                           << QStringList() << "config/rememberPaths" << QVariant(true);
        // Folder rows fall back to an empty field.
        QTest::newRow("6") << general << "Java Worlds Folder"
                           << "The directory the world selection dialog uses to search for installed Java worlds."
                           << 2 << QStringList() << "paths/javaWorldsDefault" << QVariant(QString());
        QTest::newRow("7") << general << "Bedrock Worlds Folder"
                           << "The directory the world selection dialog uses to search for installed Bedrock worlds."
                           << 2 << QStringList() << "paths/bedrockWorldsDefault" << QVariant(QString());
        QTest::newRow("8") << general << "Wii U Worlds Folder"
                           << "The directory the world selection dialog uses to search for dumped Wii U worlds." << 2
                           << QStringList() << "paths/wiiUWorldsDefault" << QVariant(QString());
        QTest::newRow("9") << general << "Working Directory"
                           << "The location where temporary files and extensions are stored while working within the "
                              "application."
                           << 2 << QStringList() << "paths/workingDir" << QVariant(QString());
        QTest::newRow("10") << general << "Enable Bedrock Database Compaction (Not Recommended)"
                            << "Runs background compaction on the LevelDB database found in Bedrock worlds. "
                               "Compaction can affect uncopied input worlds regardless if they are saved or not!"
                            << 0 << QStringList() << "config/doBedrockCompaction" << QVariant(false);
        QTest::newRow("11") << general << "Show Debug Log"
                            << "Displays useful information for finding bugs or developing scripts." << 0
                            << QStringList() << "config/showDebugLog" << QVariant(false);
        QTest::newRow("12") << general << "Debug Log Position" << "Set where the debug log should be positioned." << 1
                            << QStringList({"Bottom", "Right"}) << "config/debugLogPosition" << QVariant(0);
        QTest::newRow("13") << "NBT Editor" << "Copy Bedrock Worlds (Recommended)" << kCopyBedrock << 0
                            << QStringList() << "editor/general/copyBedrock" << QVariant(true);
        QTest::newRow("14") << "NBT Editor" << "Copy Java Worlds (Not Recommended)" << kCopyJava << 0 << QStringList()
                            << "editor/general/copyJava" << QVariant(false);
        QTest::newRow("15") << "NBT Editor" << "Full Floating Point Precision"
                            << "Display full floating-point precision for Float and Double NBT tags." << 0
                            << QStringList() << "editor/general/doublePrecision" << QVariant(false);
        QTest::newRow("16") << "Converter" << "Copy Bedrock Worlds (Recommended)" << kCopyBedrock << 0
                            << QStringList() << "converter/general/copyBedrock" << QVariant(true);
        QTest::newRow("17") << "Converter" << "Copy Java Worlds (Not Recommended)" << kCopyJava << 0 << QStringList()
                            << "converter/general/copyJava" << QVariant(false);
        QTest::newRow("18") << "Converter" << "Remember Conversion Options"
                            << "Remembers the conversion options for the next time a world is converted." << 0
                            << QStringList() << "converter/general/rememberOptions" << QVariant(true);
        QTest::newRow("19") << "Pruner" << "Copy Bedrock Worlds (Highly Recommended!)" << kPruneBedrock << 0
                            << QStringList() << "pruner/general/copyBedrock" << QVariant(true);
        QTest::newRow("20") << "Pruner" << "Copy Java Worlds (Highly Recommended!)" << kPruneJava << 0
                            << QStringList() << "pruner/general/copyJava" << QVariant(true);
    }

    // Text, kind and options; the missing key shows the load default; a stored
    // value shows; a change by the user is on disk at once.
    void eachRow()
    {
        QFETCH(QString, heading);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(int, kind);
        QFETCH(QStringList, options);
        QFETCH(QString, key);
        QFETCH(QVariant, fallback);
        // Tag "13" gives index 12.
        const int index = QString::fromLatin1(QTest::currentDataTag()).toInt() - 1;

        // A value other than the fallback, as stored and as shown.
        const QVariant other = kind == 0 ? QVariant(!fallback.toBool())
            : kind == 1                  ? QVariant(options.size() - 1)
                                         : QVariant(vxltest::makeTempDir(QStringLiteral("folder")));

        // With the key gone, the first page must show the fallback and must not write it back.
        store()->remove(key);
        store()->sync();
        {
            Page page;
            QCOMPARE(page.column()->rows().size(), 20);
            SettingsEntryWidget* row = page.column()->rows().at(index);
            QCOMPARE(AppSettingsWidget::keyOf(index), key);
            QCOMPARE(headingOf(page.column(), row), heading);
            QCOMPARE(text(row, "titleLabel"), title);
            QCOMPARE(text(row, "descriptionLabel"), description);
            QCOMPARE(row->entryType(), kind);
            QCOMPARE(optionTexts(row), options);
            QCOMPARE(shown(row), fallback);
            QVERIFY(!store()->contains(key));
        }

        // A stored value that differs from the fallback must be what a newly built page shows.
        store()->setValue(key, other);
        store()->sync();
        Page page;
        SettingsEntryWidget* row = page.column()->rows().at(index);
        QCOMPARE(shown(row), other);

        // The user changes the row back to the fallback.
        switch (kind) {
        case 0:
            // One click toggles the switch from other back to the fallback, since other is its
            // negation.
            QTest::mouseClick(row->switcher, Qt::LeftButton);
            break;
        case 1:
            QTest::mouseClick(row->namedSwitcher->options().at(fallback.toInt()), Qt::LeftButton);
            break;
        default: {
            // What a picked folder does to the row ("Browse..." sets the field).
            const QString folder = vxltest::makeTempDir(QStringLiteral("picked"));
            // A folder row cannot go back to its fallback by a click, so the expected value
            // becomes the newly picked folder.
            row->lineEdit->setText(folder);
            fallback = folder;
            break;
        }
        }
        QCOMPARE(shown(row), fallback);
        // On disk a switch is "true" or "false", a choice is its decimal index, and a folder is
        // its path.
        QCOMPARE(onDisk(key), kind == 0 ? QVariant(fallback.toBool() ? "true" : "false")
                              : kind == 1 ? QVariant(QString::number(fallback.toInt()))
                                          : fallback);
        // Only the two debug-log rows should emit updateDebugLog, once for the one change made
        // above.
        const bool debugRow = key == QLatin1String("config/showDebugLog")
            || key == QLatin1String("config/debugLogPosition");
        QCOMPARE(page.debugUpdates->count(), debugRow ? 1 : 0);
    }

    void buildingThePageWritesNothing()
    {
        // With these two folder keys absent, building the page must still leave the file byte for
        // byte the same.
        store()->remove(QStringLiteral("paths/wiiUWorldsDefault"));
        store()->remove(QStringLiteral("paths/workingDir"));
        const QByteArray before = storeFile();
        Page page;
        QCOMPARE(storeFile(), before);
        QCOMPARE(page.debugUpdates->count(), 0);
        QCOMPARE(rowOf(page.column(), QStringLiteral("paths/workingDir"))->lineEdit->text(), QString());
        QVERIFY(!store()->contains(QStringLiteral("paths/workingDir")));

        // A second page (the store is the state) writes nothing either.
        Page again;
        QCOMPARE(storeFile(), before);

        // The first change writes every row, the empty folders with them.
        QTest::mouseClick(rowOf(page.column(), QStringLiteral("config/autoUpdate"))->switcher, Qt::LeftButton);
        QCOMPARE(onDisk(QStringLiteral("config/autoUpdate")), QVariant(QStringLiteral("false")));
        QCOMPARE(onDisk(QStringLiteral("paths/wiiUWorldsDefault")), QVariant(QString()));
        QVERIFY(storeFile() != before);
    }

    void storedValuesOutsideTheChoices_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("shows");
        // Five scale options give valid indexes 0 to 4, so 7 and -1 show the first option, 4 shows
        // itself, and the text "2" is read as 2.
        QTest::newRow("scale 7") << "config/scaleFactor" << QVariant(7) << QVariant(0);
        QTest::newRow("scale -1") << "config/scaleFactor" << QVariant(-1) << QVariant(0);
        QTest::newRow("scale 4") << "config/scaleFactor" << QVariant(4) << QVariant(4);
        QTest::newRow("scale as text") << "config/scaleFactor" << QVariant("2") << QVariant(2);
        // Four tab options make 4 out of range; a word that is not a number shows option 0.
        QTest::newRow("default tab 4") << "config/defaultTab" << QVariant(4) << QVariant(0);
        QTest::newRow("default tab 3") << "config/defaultTab" << QVariant(3) << QVariant(3);
        QTest::newRow("default tab not a number") << "config/defaultTab" << QVariant("pruner") << QVariant(0);
        // Two log positions give indexes 0 and 1, so 2 shows option 0.
        QTest::newRow("log position 2") << "config/debugLogPosition" << QVariant(2) << QVariant(0);
        // Switch rows read text and numbers as booleans: "false" is off and 1 is on.
        QTest::newRow("switch as text false") << "config/autoUpdate" << QVariant("false") << QVariant(false);
        QTest::newRow("switch as number") << "config/showDebugLog" << QVariant(1) << QVariant(true);
    }
    void storedValuesOutsideTheChoices()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, shows);
        store()->setValue(key, stored);
        store()->sync();
        // Baseline taken after the odd value is on disk, so the final comparison proves that the
        // page shows a corrected value without writing it back.
        const QByteArray before = storeFile();
        Page page;
        SettingsEntryWidget* row = rowOf(page.column(), key);
        QCOMPARE(shown(row), shows);
        if (row->namedSwitcher) {
            // Exactly the shown option is checked.
            const auto options = row->namedSwitcher->options();
            for (int i = 0; i < options.size(); ++i)
                QCOMPARE(options.at(i)->isChecked(), i == shows.toInt());
        }
        QCOMPARE(storeFile(), before);
    }

    // updateDebugLog() comes once per change of the two log rows, when the
    // new value is already on disk.
    void debugLogRowsSignalAfterTheWrite()
    {
        Page page;
        QList<QVariantList> seen;
        QObject::connect(page.widget.get(), &SettingsWidget::updateDebugLog, [&seen] {
            seen << QVariantList{onDisk(QStringLiteral("config/showDebugLog")),
                                 onDisk(QStringLiteral("config/debugLogPosition"))};
        });
        QTest::mouseClick(rowOf(page.column(), QStringLiteral("config/showDebugLog"))->switcher, Qt::LeftButton);
        QCOMPARE(seen.size(), 1);
        // The snapshot holds false and 0 for these keys, so the first click records the switch on
        // and the position unchanged.
        QCOMPARE(seen.last(), (QVariantList{"true", "0"}));

        SettingsEntryWidget* position = rowOf(page.column(), QStringLiteral("config/debugLogPosition"));
        QTest::mouseClick(position->namedSwitcher->options().at(1), Qt::LeftButton);
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), (QVariantList{"true", "1"}));

        // Turning the log off again keeps the stored position "1".
        QTest::mouseClick(rowOf(page.column(), QStringLiteral("config/showDebugLog"))->switcher, Qt::LeftButton);
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen.last(), (QVariantList{"false", "1"}));

        // Other rows leave the panel alone.
        QTest::mouseClick(rowOf(page.column(), QStringLiteral("config/rememberPaths"))->switcher, Qt::LeftButton);
        QTest::mouseClick(rowOf(page.column(), QStringLiteral("config/defaultTab"))->namedSwitcher->options().at(2),
                          Qt::LeftButton);
        QCOMPARE(seen.size(), 3);
        QCOMPARE(page.debugUpdates->count(), 3);
        // The third option of the default-tab choice is stored as "2".
        QCOMPARE(onDisk(QStringLiteral("config/defaultTab")), QVariant(QStringLiteral("2")));
    }

    void aboutOpensTheAboutBoxModally()
    {
        Page page;
        const QByteArray before = storeFile();
        const QList<QVariant> rows = allShown(page.column());
        QString opened;
        bool modal = false;
        // The single-shot runs on the next pass of an event loop. When the dialog runs its own
        // loop inside the click, that pass comes while the dialog is up. If no AboutDialog is the
        // active modal widget then, opened stays empty and the check below fails.
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (auto* about = qobject_cast<AboutDialog*>(w)) {
                opened = about->objectName();
                modal = about->isModal() && about->isVisible();
                about->close();
            }
        });
        auto* button = page.column()->findChild<CustomButton*>(QStringLiteral("aboutButton"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(opened, QStringLiteral("AboutDialog"));
        QVERIFY(modal);
        // Closing the dialog must leave no modal widget behind.
        QVERIFY(!QApplication::activeModalWidget());
        // Opening and closing the dialog must change no row, write no byte and emit no log update.
        QCOMPARE(allShown(page.column()), rows);
        QCOMPARE(storeFile(), before);
        QCOMPARE(page.debugUpdates->count(), 0);
    }

    // In the room beside a log on the right, at the smallest window and on a
    // laptop's screen, the page scrolls only up and down: every row lies inside the visible width and each
    // text has the height its wrapped lines need.
    void fitsTheWidthItHas_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("smallest window, log on the right") << 430;
        QTest::newRow("1366 wide, log on the right") << 865;
        // -1 stands for the widget's own minimumSizeHint width, taken once the page exists.
        QTest::newRow("its own least width") << -1;
    }

    void fitsTheWidthItHas()
    {
        QFETCH(int, width);
        Page page;
        // The resolved width replaces -1, so screenshot names show the actual width.
        if (width < 0)
            width = page.widget->minimumSizeHint().width();
        page.widget->resize(width, 600);
        QCoreApplication::processEvents();
        auto* area = page.widget->findChild<QScrollArea*>();
        QVERIFY(area);
        // Polled because the layout settles over later events. A maximum of 0 means there is no
        // horizontal scrolling.
        QTRY_COMPARE(area->horizontalScrollBar()->maximum(), 0);
        const int room = area->viewport()->width();
        AppSettingsWidget* column = page.column();
        QVERIFY(column->width() <= room);
        for (SettingsEntryWidget* row : column->rows()) {
            // right() is inclusive, so a row ending at room - 1 just fits.
            QVERIFY2(in(row, column).right() < room, qPrintable(text(row, "titleLabel")));
            // Rows of 600 px where there is room for them.
            if (width >= 700)
                QCOMPARE(row->width(), 600);
            for (QLabel* label : row->findChildren<QLabel*>()) {
                if (label->text().isEmpty())
                    continue;
                QVERIFY2(label->width() <= row->width(), qPrintable(label->text()));
                // heightForWidth is the height the wrapped text needs at the label's current
                // width, so a shorter label would cut off lines.
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
            }
        }
        vxlshot::save(page.widget->grab().toImage(), QStringLiteral("settingspage_%1").arg(width));
        vxlshot::save(column->grab().toImage(), QStringLiteral("settingscolumn_%1").arg(width));
    }

    void columnScreenshot()
    {
        // One switch is on here, so the colour checks below can compare it with a switch that is
        // off.
        store()->setValue(QStringLiteral("config/showDebugLog"), true);
        Page page;
        AppSettingsWidget* column = page.column();
        // RGB32 makes pixel() return plain QRgb values that near() can compare.
        const QImage img = column->grab().toImage().convertToFormat(QImage::Format_RGB32);
        vxlshot::save(img, QStringLiteral("settingscolumn"));
        // The whole column, taller than the page's window.
        QCOMPARE(img.height(), column->height());
        QVERIFY(img.height() >= column->minimumSizeHint().height());
        QVERIFY(img.height() > page.widget->height());
        // The window shows the top of the column and scrolls to the rest.
        auto* area = page.widget->findChild<QScrollArea*>();
        QVERIFY(area && area->verticalScrollBar()->maximum() > 0);
        vxlshot::save(page.widget->grab().toImage(), QStringLiteral("settingspage"));

        // The top-left corner has the page's background colour, within 2 per channel.
        QVERIFY(near(img.pixel(5, 5), QColor(0x23, 0x28, 0x30), 2));
        for (QLabel* heading : column->findChildren<QLabel*>(QStringLiteral("heading")))
            QVERIFY2(countNear(img, in(heading, column), Qt::white, 30) > 10, qPrintable(heading->text()));
        const auto separators = column->findChildren<QLabel*>(QStringLiteral("separator"));
        QCOMPARE(separators.size(), 4);
        for (QLabel* line : separators) {
            const QRect r = in(line, column);
            // Every pixel of the separator is within 1 of its colour, so the line is solid across
            // its full width and height.
            QCOMPARE(countNear(img, r, QColor(0x2c, 0x32, 0x3a), 1), r.width() * r.height());
            // On the page's colour above and below.
            QVERIFY(near(img.pixel(r.center().x(), r.top() - 3), QColor(0x23, 0x28, 0x30), 2));
        }
        // The shown log switch must draw green and no grey. The compaction switch must draw grey
        // and no green, which assumes the snapshot stores it as off. Tolerance is 6 per channel.
        const QColor green(0x43, 0xa9, 0x75), grey(0x47, 0x50, 0x5c);
        Switcher* on = rowOf(column, QStringLiteral("config/showDebugLog"))->switcher;
        Switcher* off = rowOf(column, QStringLiteral("config/doBedrockCompaction"))->switcher;
        QVERIFY(countNear(img, in(on, column), green, 6) > 50);
        QCOMPARE(countNear(img, in(on, column), grey, 6), 0);
        QVERIFY(countNear(img, in(off, column), grey, 6) > 50);
        QCOMPARE(countNear(img, in(off, column), green, 6), 0);
    }
};

} // namespace tst_settingswidget

VXL_TEST_MAIN(tst_settingswidget::TestSettingsWidget)
#include "tst_settingswidget.moc"
