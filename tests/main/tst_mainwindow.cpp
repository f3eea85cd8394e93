#include "testsupport.h"
#include "screenshot.h"
#include "app/debugwidget.h"
#include "app/homewidget.h"
#include "app/settingswidget.h"
#include "editor/editorwidget.h"
#include "app/workspacewidget.h"
#include "pruner/prunerwidget.h"
#include "pruner/prunerlayers.h"
#include "pruner/prunerlayersmodule.h"
#include "pruner/prunerworkspace.h"
#include "maps/prunersceneview2d.h"
#include "maps/worldview2d.h"
#include "widgets/workspace.h"
#include "widgets/smalldialog.h"
#include "modalanswer.h"
#include "prunerinwindow.h"
#include "app/loadingwidget.h"
#include "app/startwidget.h"
#include "conversion/blockdatabase.h"
#include "conversion/conversionmetatypes.h"
#include "main/mainwindow.h"
#include "../converter/javalevelfixture.h"
#include "../converter/scriptedrun.h"
#include "conversion/blockdatabaseinstaller.h"
#include "converter/converterwidget.h"
#include "converter/converterworkspace.h"
#include "converter/step4widget.h"
#include "services/workingdirectory.h"
#include "platform/discordbackend.h"
#include "render/renderingengine.h"
#include "scripting/extensionsmanager.h"
#include "extensions/extensionswidget.h"
#include "services/appsettings.h"
#include "services/discordpresence.h"
#include "platform/notifs.h"
#include "widgets/custombutton.h"
#include "widgets/customcombobox.h"
#include "widgets/dialoghost.h"
#include "widgets/dpilabel.h"
#include "widgets/notificationwidget.h"
#include "widgets/resizeablestackedwidget.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDataStream>
#include <QDesktopWidget>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QToolTip>
#include <memory>

namespace {

void setSetting(const QString& key, const QVariant& value)
{
    if (value.isValid())
        AppSettings::instance()->setValue(key, value);
    else
        AppSettings::instance()->remove(key);
    AppSettings::instance()->sync();
}

// A presence backend that keeps the details of every activity sent.
class FakeBackend : public DiscordBackend
{
public:
    explicit FakeBackend(QList<QByteArray>* details) : m_details(details) {}
    int create(qint64) override { return Ok; }
    void updateActivity(const DiscordActivity& activity, ResultCallback done) override
    {
        *m_details << activity.details;
        done(Ok);
    }
    void runCallbacks() override {}

private:
    QList<QByteArray>* m_details;
};

// A geometry blob as QWidget::saveGeometry writes it, from a real window.
QByteArray realGeometryBlob()
{
    QWidget w;
    w.setGeometry(40, 50, 300, 200);
    return w.saveGeometry();
}

QByteArray withScreen(QByteArray blob, qint32 screen)
{
    // magic (4), major and minor (2 + 2), two QRects (16 each): the screen at 40.
    QByteArray field;
    QDataStream(&field, QIODevice::WriteOnly) << screen;
    return blob.replace(40, 4, field);
}

QByteArray withMajor(QByteArray blob, quint16 major)
{
    QByteArray field;
    QDataStream(&field, QIODevice::WriteOnly) << major;
    return blob.replace(4, 2, field);
}

// The window as main builds it, with its start chain run to its end (the
// chain's last step waits in a local loop; the window must not go away
// inside it). The rendering engine that the chain leaves behind is freed by
// cleanup().
QPointer<MainWindow> buildWindow()
{
    QPointer<MainWindow> window = new MainWindow();
    // The home page comes, or the start page goes (a stored default tool),
    // once the engine's loop has quit.
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(window->startWidget->stack()->currentIndex() == 1 || window->startWidget->isHidden(),
                                 60000);
    }();
    return window;
}

// A workspace with the unsaved work and the save result a test sets.
struct UnsavedWorkspace : ToolWorkspace
{
    QString unsaved;
    bool saveWorks = true;
    int* saves = nullptr;

    bool save() override
    {
        ++*saves;
        if (saveWorks)
            unsaved.clear();
        return saveWorks;
    }
    QString worldPath() const override { return QStringLiteral("/nowhere"); }
    QString unsavedWork() const override { return unsaved; }
    QString closingLoses() const override { return loses; }
    QStringList changedSinceOpen() override { return changed; }
    QString loses;
    // What something else changed in the world since the open.
    QStringList changed;
};

ToolPage::Factory unsavedFactory(const QString& unsaved, bool saveWorks, int* saves)
{
    return [=](WorkspaceWidget*, int, const QString&) -> std::unique_ptr<ToolWorkspace> {
        auto* w = new UnsavedWorkspace;
        w->unsaved = unsaved;
        w->saveWorks = saveWorks;
        w->saves = saves;
        return std::unique_ptr<ToolWorkspace>(w);
    };
}

QList<CustomButton*> tabButtons(MainWindow* w)
{
    return {w->tabButtonEditor, w->tabButtonConverter, w->tabButtonPruner, w->tabButtonExtensions,
            w->tabButtonSettings};
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (the start page initialises the OpenGL engine)");
        AppSettings::instance();
        // As main registers them: the pruner's map hands its work to its
        // renderer's thread through them.
        registerConversionEngineMetaTypes();
    }

    void init()
    {
        setSetting(QStringLiteral("config/scaleFactor"), 0);
        setSetting(QStringLiteral("config/showDebugLog"), false);
        setSetting(QStringLiteral("config/debugLogPosition"), 0);
        setSetting(QStringLiteral("config/rememberGeometry"), true);
        setSetting(QStringLiteral("config/windowGeometry"), QVariant());
        setSetting(QStringLiteral("config/defaultTab"), 0);
        setSetting(QStringLiteral("pruner/general/copyJava"), QVariant());
    }

    void cleanup()
    {
        delete BlockDatabase::instance()->renderingEngine;
        BlockDatabase::instance()->renderingEngine = nullptr;
        setUiScaleFactors(1.0f, 1.0f);
    }

    void screenOfSavedGeometry_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<int>("screen");
        const QByteArray real = realGeometryBlob();
        QTest::newRow("real blob: the screen it was on") << real << QGuiApplication::screens().indexOf(
            QGuiApplication::primaryScreen());
        QTest::newRow("screen field 2") << withScreen(real, 2) << 2;
        QTest::newRow("major 1 reads the screen") << withScreen(withMajor(real, 1), 5) << 5;
        QTest::newRow("major 2 reads the screen") << withScreen(withMajor(real, 2), 1) << 1;
        QTest::newRow("major 4") << withMajor(real, 4) << -1;
        QTest::newRow("major 0") << withMajor(real, 0) << -1;
        QTest::newRow("3 bytes") << real.left(3) << -1;
        QTest::newRow("empty") << QByteArray() << -1;
        QTest::newRow("another magic") << QByteArray(real).replace(0, 4, QByteArray("\x01\xD9\xD0\xCC", 4)) << -1;
        QTest::newRow("cut before the screen") << real.left(30) << -1;
    }

    void screenOfSavedGeometry()
    {
        QFETCH(QByteArray, blob);
        QFETCH(int, screen);
        if (QTest::currentDataTag() == QByteArray("real blob: the screen it was on")) {
            // What the format promises: magic, major 3 under Qt 5.15, 66 bytes.
            QCOMPARE(blob.size(), 66);
            QCOMPARE(blob.left(6), QByteArray("\x01\xD9\xD0\xCB\x00\x03", 6));
            QCOMPARE(screen, 0);
        }
        QCOMPARE(::screenOfSavedGeometry(blob), screen);
    }

    void clientRectOfSavedGeometry_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("maximized");
        const QByteArray real = realGeometryBlob();
        QTest::newRow("real blob") << real << QRect(40, 50, 300, 200) << false;
        // Before major 3 there is no client rectangle: the normal geometry.
        QTest::newRow("major 2") << withMajor(real, 2) << QRect(40, 50, 300, 200) << false;
        QByteArray maximized = real;
        maximized[44] = 1;
        QTest::newRow("maximised") << maximized << QRect(40, 50, 300, 200) << true;
        QTest::newRow("major 4") << withMajor(real, 4) << QRect() << false;
        QTest::newRow("cut before the rectangles end") << real.left(30) << QRect() << false;
        QTest::newRow("garbage") << QByteArray("\x01\xD9\xD0\xCB garbage", 12) << QRect() << false;
    }

    void clientRectOfSavedGeometry()
    {
        QFETCH(QByteArray, blob);
        QFETCH(QRect, rect);
        QFETCH(bool, maximized);
        bool wasMaximized = !maximized;
        QCOMPARE(::clientRectOfSavedGeometry(blob, &wasMaximized), rect);
        QCOMPARE(wasMaximized, maximized);
    }

    void uiScaleFactors_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("scaleIndex");
        QTest::addColumn<float>("scale");
        // The suite's X server and the test application run at 96 dpi.
        QTest::newRow("index 0") << 0 << 0 << 1.0f;
        QTest::newRow("index 1") << 0 << 1 << 1.25f;
        QTest::newRow("index 2 at 96 dpi") << 0 << 2 << 1.5f;
        QTest::newRow("index 4") << 0 << 4 << 2.0f;
        QTest::newRow("index 5") << 0 << 5 << 1.0f;
        QTest::newRow("index -1") << 0 << -1 << 1.0f;
        QTest::newRow("no screen: the desktop") << -1 << 2 << 1.5f;
        QTest::newRow("screen beyond the count: the desktop") << 7 << 3 << 1.75f;
    }

    void uiScaleFactors()
    {
        QFETCH(int, screen);
        QFETCH(int, scaleIndex);
        QFETCH(float, scale);
        QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), 96.0);
        initUiScale(screen, scaleIndex);
        QCOMPARE(dpiScale(), 1.0f);
        QCOMPARE(uiScale(), scale);
    }

    void dpiBelow96CountsAsOne()
    {
        QCOMPARE(dpiScaleFor(72), 1.0f);
        QCOMPARE(dpiScaleFor(96), 1.0f);
        QCOMPARE(dpiScaleFor(144), 1.5f);
        QCOMPARE(dpiScaleFor(120) * userScaleFor(2), 1.875f);
    }

    void windowAsBuilt_data()
    {
        QTest::addColumn<bool>("showDebugLog");
        QTest::newRow("log hidden") << false;
        QTest::newRow("log shown") << true;
    }

    void windowAsBuilt()
    {
        QFETCH(bool, showDebugLog);
        setSetting(QStringLiteral("config/showDebugLog"), showDebugLog);
        QPointer<MainWindow> w = buildWindow();
        QVERIFY(w);
        QCOMPARE(MainWindow::instance(), w.data());
        QCOMPARE(dialogHost(), w.data());
        QCOMPARE(w->objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Voxelry"));
        QVERIFY(w->controls.titleLabel);
        QCOMPARE(w->controls.titleLabel->text(), QStringLiteral("VOXELRY"));
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(w->size(), QSize(1000, 700));

        // The column: three tools, the stretch, Extensions, Settings, version.
        auto* column = qobject_cast<QVBoxLayout*>(w->tabButtonEditor->parentWidget()->layout());
        QVERIFY(column);
        QCOMPARE(column->count(), 7);
        const QStringList texts{"NBT Editor", "Converter", "Pruner", "", "Extensions", "Settings"};
        for (int i = 0; i < 6; ++i) {
            if (i == 3) {
                QVERIFY(column->itemAt(i)->spacerItem());
                continue;
            }
            auto* button = qobject_cast<CustomButton*>(column->itemAt(i)->widget());
            QVERIFY2(button, qPrintable(texts[i]));
            QCOMPARE(button->text(), texts[i]);
            QCOMPARE(button->size(), QSize(70, 64));
            QVERIFY(button->isCheckable());
            QCOMPARE(button->orientation(), Qt::Vertical);
            QCOMPARE(button->isChecked(), i == 0);
        }
        auto* version = qobject_cast<DPILabel*>(column->itemAt(6)->widget());
        QVERIFY(version);
        QCOMPARE(version->text(), QStringLiteral("0.9.0"));
        QCOMPARE(version->height(), 30);
        QCOMPARE(w->tabButtonEditor->property("checked").toString(), QStringLiteral("true"));
        QCOMPARE(w->tabButtonEditor->indicatorColor(), QColor(0x2d, 0xc2, 0x73));
        QCOMPARE(w->tabButtonPruner->indicatorColor(), QColor(0xd5, 0x4e, 0x47));

        QCOMPARE(w->currentTab, 0);
        QCOMPARE(w->pages->count(), 5);
        QCOMPARE(w->pages->currentIndex(), 0);
        QCOMPARE(w->pages->widget(0), static_cast<QWidget*>(w->editorWidget));
        QCOMPARE(w->pages->widget(4), static_cast<QWidget*>(w->settingsWidget));
        QCOMPARE(w->pages->widget(3)->metaObject()->className(), "ExtensionsWidget");
        QCOMPARE(w->startWidget->isVisibleTo(w), true);
        QCOMPARE(w->splitter->count(), 2);
        QCOMPARE(w->splitter->widget(1), static_cast<QWidget*>(w->debugWidget));
        QCOMPARE(w->splitter->orientation(), Qt::Vertical);
        QCOMPARE(w->debugWidget->minimumSize(), QSize(250, 150));
        QCOMPARE(w->debugWidget->isVisibleTo(w), showDebugLog);
        QCOMPARE(static_cast<QWidget*>(ExtensionsManager::instance()->extensionsWidget), w->pages->widget(3));
        delete w;
        QVERIFY(!dialogHost());
        QVERIFY(!ExtensionsManager::instance()->extensionsWidget);
    }

    void navigation_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("page");
        QTest::addColumn<QByteArray>("details");
        QTest::newRow("NBT Editor") << "tabButtonEditor" << 0 << 0 << QByteArray("NBT editing a world");
        QTest::newRow("Converter") << "tabButtonConverter" << 1 << 1 << QByteArray("Converting a world");
        QTest::newRow("Pruner") << "tabButtonPruner" << 3 << 2 << QByteArray("Pruning a world");
        QTest::newRow("Extensions") << "tabButtonExtensions" << 6 << 3 << QByteArray();
        QTest::newRow("Settings") << "tabButtonSettings" << 8 << 4 << QByteArray();
    }

    void navigation()
    {
        QFETCH(QString, button);
        QFETCH(int, tab);
        QFETCH(int, page);
        QFETCH(QByteArray, details);
        QPointer<MainWindow> w = buildWindow();
        QList<QByteArray> sent;
        DiscordPresence presence(std::make_unique<FakeBackend>(&sent));
        w->setPresence(&presence);
        w->handleTabChosen(0);
        // Start elsewhere so that every tab switches.
        w->tabButtonPruner_clicked();
        if (button == QLatin1String("tabButtonPruner"))
            w->tabButtonSettings_clicked();
        sent.clear();

        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto* target = w->findChild<CustomButton*>(button);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(w->currentTab, tab);
        QCOMPARE(w->pages->currentIndex(), page);
        for (CustomButton* b : tabButtons(w)) {
            QCOMPARE(b->isChecked(), b == target);
            QCOMPARE(b->property("checked").toString(), QString(b == target ? "true" : "false"));
        }
        // Extensions and Settings leave the details as the last tool set them.
        QCOMPARE(sent, details.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{details});
        // The banners follow the tab id.
        const float s = uiScale();
        const QMargins margins = tab == 1 ? QMargins(int(70 * s), int(115 * s), 0, 0)
                                 : tab == 3 ? QMargins(int(70 * s), int(40 * s), 0, 0)
                                            : QMargins();
        QCOMPARE(w->notificationWidget->messageColumn->contentsMargins(), margins);
        QCOMPARE(w->notificationWidget->messageAlignment(), tab == 0 ? Qt::AlignRight : Qt::AlignHCenter);
        delete w;
    }

    void activeTabAgainSwitchesNoPage()
    {
        QPointer<MainWindow> w = buildWindow();
        QList<QByteArray> sent;
        DiscordPresence presence(std::make_unique<FakeBackend>(&sent));
        w->setPresence(&presence);
        sent.clear();
        w->tabButtonConverter_clicked();
        QCOMPARE(w->pages->currentIndex(), 1);
        // Behind the window's back: a second click of the active tab must
        // not switch, so the stack stays where it was put.
        w->pages->setCurrentIndex(2);
        w->tabButtonConverter->click();
        QCOMPARE(w->pages->currentIndex(), 2);
        QCOMPARE(w->currentTab, 1);
        QVERIFY(w->tabButtonConverter->isChecked());
        QCOMPARE(sent, (QList<QByteArray>{"Converting a world", "Converting a world"}));
        delete w;
    }

    // Shrunk as far as it goes, the window keeps its size whichever tab is
    // chosen next (pages not met before the shrink too), and banners as wide
    // as they come, moved by each tab, ask it for no room.
    void switchingTabsKeepsAShrunkWindow_data()
    {
        QTest::addColumn<int>("shrunkOn"); // index into tabButtons
        QTest::newRow("NBT Editor") << 0;
        QTest::newRow("Converter") << 1;
        QTest::newRow("Pruner") << 2;
        QTest::newRow("Extensions") << 3;
        QTest::newRow("Settings") << 4;
    }

    void switchingTabsKeepsAShrunkWindow()
    {
        QFETCH(int, shrunkOn);
        QPointer<MainWindow> w = buildWindow();
        w->handleTabChosen(0);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.data()));
        tabButtons(w).at(shrunkOn)->click();
        w->resize(1, 1);
        QTRY_VERIFY(w->width() < 1000);
        QCoreApplication::processEvents();
        const QSize shrunk = w->size();
        const QStringList texts {QString(200, QLatin1Char('w')), QStringLiteral("A second banner under the first one")};
        Notifs::error(texts.at(0));
        Notifs::info(texts.at(1));
        // The window's own start-up may post a banner of its own at any time
        // (no block database here): count only these two.
        const auto ours = [&w, &texts] {
            int n = 0;
            for (QWidget* banner : w->notificationWidget->banners()) {
                auto* text = banner->findChild<QLabel*>(QStringLiteral("notificationText"));
                n += text && texts.contains(text->text());
            }
            return n;
        };
        QCOMPARE(ours(), 2);
        for (int round = 0; round < 2; ++round) {
            for (CustomButton* button : tabButtons(w)) {
                button->click();
                QCoreApplication::processEvents();
                QCOMPARE(w->size(), shrunk);
                QVERIFY(w->minimumSizeHint().width() <= shrunk.width());
                // Narrower than their text, the banners wrap it inside the window.
                for (QWidget* banner : w->notificationWidget->banners()) {
                    auto* text = banner->findChild<QLabel*>(QStringLiteral("notificationText"));
                    QVERIFY(text);
                    if (!texts.contains(text->text()) || !banner->isVisibleTo(w.data()))
                        continue; // not this test's, or waiting for room
                    const QRect area(banner->mapTo(w.data(), QPoint(0, 0)), banner->size());
                    QVERIFY2(area.left() >= 0 && area.right() < w->width(), qPrintable(button->text()));
                    QVERIFY(text->height() >= text->heightForWidth(text->width()));
                }
            }
        }
        delete w;
    }

    void startPageChoice_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("sent");
        QTest::newRow("1: editor") << 1 << 0 << 0 << 1;
        QTest::newRow("2: converter") << 2 << 1 << 1 << 1;
        QTest::newRow("3: pruner") << 3 << 3 << 2 << 1;
        QTest::newRow("0: nothing") << 0 << 0 << 0 << 0;
        QTest::newRow("7: nothing") << 7 << 0 << 0 << 0;
    }

    void startPageChoice()
    {
        QFETCH(int, tool);
        QFETCH(int, tab);
        QFETCH(int, page);
        QFETCH(int, sent);
        QPointer<MainWindow> w = buildWindow();
        QList<QByteArray> details;
        DiscordPresence presence(std::make_unique<FakeBackend>(&details));
        w->setPresence(&presence);
        details.clear();
        QCOMPARE(w->overlayLayout->count(), 1);
        QPointer<StartWidget> start = w->startWidget;
        emit w->startWidget->tabChosen(tool);
        QCOMPARE(w->currentTab, tab);
        QCOMPARE(w->pages->currentIndex(), page);
        QCOMPARE(details.size(), sent);
        QCOMPARE(w->overlayLayout->count(), 0);
        QVERIFY(w->startWidget->isHidden());
        // Hidden for good, not deleted.
        QVERIFY(!start.isNull());
        for (CustomButton* b : tabButtons(w))
            QCOMPARE(b->isChecked(), b == (tab == 3 ? w->tabButtonPruner
                                           : tab == 1 ? w->tabButtonConverter
                                                      : w->tabButtonEditor));
        delete w;
    }

    void defaultTabOutOfRangeChoosesNothing()
    {
        setSetting(QStringLiteral("config/defaultTab"), 9);
        QPointer<MainWindow> w = buildWindow();
        QTRY_VERIFY_WITH_TIMEOUT(w->startWidget->isHidden(), 30000);
        QCOMPARE(w->currentTab, 0);
        QCOMPARE(w->pages->currentIndex(), 0);
        QVERIFY(w->tabButtonEditor->isChecked());
        delete w;
    }

    // A tooltip's box leaves room around its text on every side, as the
    // application's style sets it.
    void tooltipsKeepPadding()
    {
        QPointer<MainWindow> w = buildWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto* probe = new QLabel(QStringLiteral("probe"), w->centralWidget());
        const QString tipText = QStringLiteral("Centre the conversion on the spawn point");
        probe->setToolTip(tipText);
        probe->show();
        QHelpEvent hover(QEvent::ToolTip, probe->rect().center(), probe->mapToGlobal(probe->rect().center()));
        QApplication::sendEvent(probe, &hover);
        QWidget* tip = nullptr;
        QTRY_VERIFY((tip = [] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->inherits("QTipLabel") && top->isVisible())
                    return top;
            }
            return static_cast<QWidget*>(nullptr);
        }()));
        const QLabel* label = qobject_cast<QLabel*>(tip);
        QVERIFY(label);
        QCOMPARE(label->text(), tipText);
        const float s = uiScale();
        const QFontMetrics metrics(label->font());
        QVERIFY2(label->width() >= metrics.horizontalAdvance(tipText) + int(2 * 7 * s),
                 qPrintable(QStringLiteral("%1 px for %2 px of text").arg(label->width())
                                .arg(metrics.horizontalAdvance(tipText))));
        QVERIFY2(label->height() >= metrics.height() + int(2 * 4 * s),
                 qPrintable(QStringLiteral("%1 px for %2 px of text").arg(label->height()).arg(metrics.height())));
        QToolTip::hideText();
        delete w;
    }

    void debugLogLayout()
    {
        setSetting(QStringLiteral("config/showDebugLog"), true);
        QPointer<MainWindow> w = buildWindow();
        QCOMPARE(w->splitter->orientation(), Qt::Vertical);
        QVERIFY(w->debugWidget->isVisibleTo(w));

        setSetting(QStringLiteral("config/debugLogPosition"), 2);
        emit w->settingsWidget->updateDebugLog();
        QCOMPARE(w->splitter->orientation(), Qt::Horizontal);
        QVERIFY(w->debugWidget->isVisibleTo(w));
        // Turned to the right, the log has about a third of the width.
        {
            const QList<int> sizes = w->splitter->sizes();
            QCOMPARE(sizes.size(), 2);
            const int total = sizes.at(0) + sizes.at(1);
            QVERIFY2(qAbs(sizes.at(1) - total / 3) <= 2 || sizes.at(1) == 250,
                     qPrintable(QStringLiteral("%1 of %2").arg(sizes.at(1)).arg(total)));
        }

        setSetting(QStringLiteral("config/showDebugLog"), false);
        emit w->settingsWidget->updateDebugLog();
        QVERIFY(!w->debugWidget->isVisibleTo(w));
        QCOMPARE(w->splitter->orientation(), Qt::Horizontal);
        QCOMPARE(w->debugWidget->minimumSize(), QSize(250, 150));

        setSetting(QStringLiteral("config/debugLogPosition"), 0);
        setSetting(QStringLiteral("config/showDebugLog"), true);
        w->updateDebugLog();
        QCOMPARE(w->splitter->orientation(), Qt::Vertical);
        QVERIFY(w->debugWidget->isVisibleTo(w));
        delete w;
    }

    void closeSavesGeometryAndDeletes_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remember") << true;
        QTest::newRow("forget") << false;
    }

    // Closing the window with unsaved work in two tools asks once, naming
    // both; Save closes only when both saves worked.
    void closeAsksOnceAboutUnsavedWork_data()
    {
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<int>("answer"); // 0 Save, 1 Discard, 2 Cancel
        QTest::addColumn<bool>("prunerSaveWorks");
        QTest::addColumn<int>("saves");
        QTest::addColumn<bool>("closed");
        QTest::newRow("nothing unsaved") << false << 0 << true << 0 << true;
        QTest::newRow("save, both work") << true << 0 << true << 2 << true;
        QTest::newRow("save, one fails") << true << 0 << false << 2 << false;
        QTest::newRow("discard") << true << 1 << true << 0 << true;
        QTest::newRow("cancel") << true << 2 << true << 0 << false;
    }
    void closeAsksOnceAboutUnsavedWork()
    {
        QFETCH(bool, unsaved);
        QFETCH(int, answer);
        QFETCH(bool, prunerSaveWorks);
        QFETCH(int, saves);
        QFETCH(bool, closed);
        QPointer<MainWindow> w = buildWindow();
        w->handleTabChosen(1);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        int saveCount = 0;
        w->editorWidget->factory = unsavedFactory(unsaved ? "changes to level.dat" : "", true, &saveCount);
        w->prunerWidget->factory =
            unsavedFactory(unsaved ? "pruned chunks that are not saved" : "", prunerSaveWorks, &saveCount);
        w->editorWidget->addNewWorkspace(0, QStringLiteral("/nowhere/a"));
        w->prunerWidget->addNewWorkspace(0, QStringLiteral("/nowhere/b"));
        w->editorWidget->workspaceComboBox->setItemText(0, QStringLiteral("Castle"));
        w->prunerWidget->workspaceComboBox->setItemText(0, QStringLiteral("Farm"));

        int questions = 0;
        QString message;
        QObject context;
        vxltest::answerDialog<SmallDialog>(&context, [&](SmallDialog* d) {
            ++questions;
            message = d->messageLabel->text();
            (answer == 0 ? d->button1 : answer == 1 ? d->button2 : d->button3)->click();
        });
        const bool accepted = w->close();
        QCOMPARE(questions, unsaved ? 1 : 0);
        if (unsaved) {
            QVERIFY2(message.contains(QStringLiteral("NBT Editor, Castle: changes to level.dat")), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("Pruner, Farm: pruned chunks that are not saved")),
                     qPrintable(message));
        }
        QCOMPARE(saveCount, saves);
        QCOMPARE(accepted, closed);
        if (closed) {
            QTRY_VERIFY(w.isNull());
            return;
        }
        QVERIFY(w->isVisible());
        QCOMPARE(w->editorWidget->workspaceCount(), 1);
        QCOMPARE(w->prunerWidget->workspaceCount(), 1);
        delete w.data();
    }

    // Closing the window asks as closing the pruner's tab does: layers
    // drawn with the mouse, which no save keeps, are named in a yes or no
    // question; No keeps the window, the workspace and the layers, Yes
    // closes. The window's own close button is pressed each time.
    void closeAsksAboutDrawnLayers()
    {
        const QString world = vxltest::makeTempDir(QStringLiteral("drawn")) + QStringLiteral("/Farm");
        QVERIFY(vxltest::writeFile(world + QStringLiteral("/level.dat"), "not read by the pruner"));
        QVERIFY(QDir().mkpath(world + QStringLiteral("/region")));
        QPointer<MainWindow> w = buildWindow();
        w->handleTabChosen(3);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The map draws nothing: only the layers matter here.
        PrunerWorkspace* ws = vxltest::openInPruner(w, world);
        QVERIFY(ws);
        w->prunerWidget->workspaceComboBox->setItemText(0, QStringLiteral("Farm"));

        // A box dragged on the map.
        QTest::mouseClick(ws->layersModule->boxButton, Qt::LeftButton);
        QTRY_VERIFY(ws->sceneView->isVisible());
        const QPoint centre = ws->sceneView->rect().center();
        QTest::mousePress(ws->sceneView, Qt::LeftButton, Qt::NoModifier, centre - QPoint(40, 40));
        QMouseEvent move(QEvent::MouseMove, QPointF(centre + QPoint(40, 40)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(ws->sceneView, &move);
        QTest::mouseRelease(ws->sceneView, Qt::LeftButton, Qt::NoModifier, centre + QPoint(40, 40));
        QCOMPARE(ws->prunerLayers.layers().size(), 1);

        for (const int answer : {1, 0}) { // No, then Yes
            QString asked;
            QString kind;
            bool whole = false;
            QObject context;
            vxltest::answerDialog<SmallDialog>(&context, [&](SmallDialog* d) {
                asked = d->messageLabel->text();
                kind = d->objectName();
                whole = d->messageLabel->height() >= d->messageLabel->heightForWidth(d->messageLabel->width());
                if (answer == 1)
                    vxlshot::save(d->grab().toImage(), QStringLiteral("mainwindow_close_drawn_layers"));
                (answer == 0 ? d->button1 : d->button2)->click();
            });
            QTest::mouseClick(w->controls.closeButton, Qt::LeftButton);
            QTRY_VERIFY(!asked.isEmpty());
            QCOMPARE(kind, QStringLiteral("closingLosesQuestion"));
            QVERIFY2(whole, "the question is cut");
            QCOMPARE(asked, QStringLiteral("Closing Voxelry loses what no save keeps:\n\u2022 Pruner, Farm: 1 drawn "
                                           "layer\nClose it all the same?"));
            if (answer == 1) {
                QVERIFY(w->isVisible());
                QCOMPARE(w->prunerWidget->workspaceCount(), 1);
                QCOMPARE(ws->prunerLayers.layers().size(), 1);
            }
        }
        QTRY_VERIFY(w.isNull());
    }

    // A conversion that still runs is lost by a close as well: the window
    // names it, and No keeps it running.
    void closeAsksAboutARunningConversion()
    {
        setSetting(QStringLiteral("converter/general/copyJava"), false);
        setupWorkingDirectory();
        QCOMPARE(BlockDatabaseInstaller::install(BlockDatabase::databasePath()), BlockDatabaseInstaller::Installed);
        const QString world = vxltest::makeTempDir(QStringLiteral("java"));
        QVERIFY(vxltest::writeFile(world + QStringLiteral("/level.dat"), vxltest::javaLevelWithSpawn(0, 0)));
        // A job that runs until it is stopped.
        ConversionRun::setFactoryForTesting([](WorldAccess*, WorldAccess*, const VersionInfo&, const ConversionOptions&) {
            return new ScriptedRun([](ScriptedRun* run) {
                while (!run->stopping())
                    QThread::msleep(5);
                run->end(ErrorStatus(0, QStringLiteral("Conversion Stopped")));
            });
        });
        QPointer<MainWindow> w = buildWindow();
        w->handleTabChosen(2);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        Step4Widget* step4 = w->converterWidget->step4;
        w->converterWidget->stackedWidget->setCurrentIndex(3, true);
        w->converterWidget->currentStep = 3;
        step4->setConversionRequest(0, world, 0, QStringLiteral("1.16.5"), ConversionOptions());
        QTRY_VERIFY(step4->startButton->isVisible());
        QTest::mouseClick(step4->startButton, Qt::LeftButton);
        QVERIFY(step4->workspace && step4->workspace->worker);

        QString asked;
        QObject context;
        vxltest::answerDialog<SmallDialog>(&context, [&asked](SmallDialog* d) {
            asked = d->messageLabel->text();
            d->button2->click(); // No
        });
        QTest::mouseClick(w->controls.closeButton, Qt::LeftButton);
        QTRY_VERIFY(!asked.isEmpty());
        QVERIFY2(asked.contains(QStringLiteral("Converter: a conversion that is still running")), qPrintable(asked));
        QVERIFY(w->isVisible());
        QVERIFY(step4->workspace && step4->workspace->worker);
        delete w.data();
        ConversionRun::setFactoryForTesting({});
    }

    // Unsaved work and what no save keeps, in two tools, make one question
    // with Save, Discard and Cancel that names both.
    void closeNamesUnsavedWorkAndLayersTogether()
    {
        QPointer<MainWindow> w = buildWindow();
        w->handleTabChosen(1);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        int saves = 0;
        w->editorWidget->factory = unsavedFactory(QStringLiteral("changes to level.dat"), true, &saves);
        w->prunerWidget->factory = [](WorkspaceWidget*, int, const QString&) -> std::unique_ptr<ToolWorkspace> {
            auto* held = new UnsavedWorkspace;
            held->loses = QStringLiteral("2 drawn layers");
            return std::unique_ptr<ToolWorkspace>(held);
        };
        w->editorWidget->addNewWorkspace(0, QStringLiteral("/nowhere/a"));
        w->prunerWidget->addNewWorkspace(0, QStringLiteral("/nowhere/b"));
        w->editorWidget->workspaceComboBox->setItemText(0, QStringLiteral("Castle"));
        w->prunerWidget->workspaceComboBox->setItemText(0, QStringLiteral("Farm"));
        QString asked;
        QObject context;
        vxltest::answerDialog<SmallDialog>(&context, [&asked](SmallDialog* d) {
            asked = d->messageLabel->text();
            d->button3->click(); // Cancel
        });
        QVERIFY(!w->close());
        QCOMPARE(asked, QStringLiteral("Save before closing Voxelry?\n\u2022 NBT Editor, Castle: changes to level.dat\n"
                                       "\u2022 Pruner, Farm: 2 drawn layers, which closing loses"));
        QCOMPARE(saves, 0);
        QCOMPARE(w->prunerWidget->workspaceCount(), 1);
        delete w.data();
    }

    // Worlds something else wrote into since they were opened: the
    // window's question names each with its files, as a tab's does, says
    // that Save writes nothing over them, and Enter answers Cancel. A world
    // without unsaved work is not named; with nothing changed Enter saves.
    void closeSaysWhatChangedSinceTheOpen_data()
    {
        QTest::addColumn<QStringList>("editorChanged");
        QTest::addColumn<QStringList>("prunerChanged");
        QTest::addColumn<bool>("prunerUnsaved");
        QTest::addColumn<QString>("said"); // after the list of unsaved work
        const QString castle = QStringLiteral("\u2022 NBT Editor, Castle: changes to level.dat");
        const QString farm = QStringLiteral("\u2022 Pruner, Farm: pruned chunks that are not saved");
        QTest::newRow("nothing changed") << QStringList() << QStringList() << true << QString();
        QTest::newRow("one world")
            << QStringList() << QStringList {"level.dat", "region/r.0.0.mca"} << true
            << QStringLiteral("\n\nThe world of Pruner, Farm was changed by something else since it was opened here "
                              "(level.dat, region/r.0.0.mca). Save writes nothing over that: it keeps this work "
                              "beside the world where it can, and says where.");
        QTest::newRow("two worlds")
            << QStringList {"level.dat"} << QStringList {"a", "b", "c", "d", "e"} << true
            << QStringLiteral("\n\nThese worlds were changed by something else since they were opened here:\n"
                              "\u2022 NBT Editor, Castle (level.dat)\n"
                              "\u2022 Pruner, Farm (a, b, c, d, \u2026)\n"
                              "Save writes nothing over them: it keeps this work beside each world where it can, "
                              "and says where.");
        QTest::newRow("changed but saved")
            << QStringList() << QStringList {"level.dat"} << false << QString();
    }
    void closeSaysWhatChangedSinceTheOpen()
    {
        QFETCH(QStringList, editorChanged);
        QFETCH(QStringList, prunerChanged);
        QFETCH(bool, prunerUnsaved);
        QFETCH(QString, said);
        QPointer<MainWindow> w = buildWindow();
        w->handleTabChosen(1);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        int saves = 0;
        const auto factory = [&saves](const QString& unsaved, const QStringList& changed) {
            return [&saves, unsaved, changed](WorkspaceWidget*, int, const QString&) -> std::unique_ptr<ToolWorkspace> {
                auto* held = new UnsavedWorkspace;
                held->unsaved = unsaved;
                held->changed = changed;
                held->saves = &saves;
                return std::unique_ptr<ToolWorkspace>(held);
            };
        };
        w->editorWidget->factory = factory(QStringLiteral("changes to level.dat"), editorChanged);
        w->prunerWidget->factory =
            factory(prunerUnsaved ? QStringLiteral("pruned chunks that are not saved") : QString(), prunerChanged);
        w->editorWidget->addNewWorkspace(0, QStringLiteral("/nowhere/a"));
        w->prunerWidget->addNewWorkspace(0, QStringLiteral("/nowhere/b"));
        w->editorWidget->workspaceComboBox->setItemText(0, QStringLiteral("Castle"));
        w->prunerWidget->workspaceComboBox->setItemText(0, QStringLiteral("Farm"));

        QString asked;
        QObject context;
        vxltest::answerDialog<SmallDialog>(&context, [&asked](SmallDialog* d) {
            asked = d->messageLabel->text();
            QTest::keyClick(d, Qt::Key_Return);
        });
        const bool closed = w->close();
        QString expected = QStringLiteral("Save before closing Voxelry?\n\u2022 NBT Editor, Castle: changes to level.dat");
        if (prunerUnsaved)
            expected += QStringLiteral("\n\u2022 Pruner, Farm: pruned chunks that are not saved");
        QCOMPARE(asked, expected + said);
        // Enter overwrites nothing where a world changed; else it saves.
        const bool changed = !said.isEmpty();
        QCOMPARE(closed, !changed);
        QCOMPARE(saves, changed ? 0 : (prunerUnsaved ? 2 : 1));
        if (closed) {
            QTRY_VERIFY(w.isNull());
            return;
        }
        QCOMPARE(w->editorWidget->workspaceCount(), 1);
        QCOMPARE(w->prunerWidget->workspaceCount(), 1);
        delete w.data();
    }

    // A prune left unsaved in the window while the game wrote into the
    // world: closing the window says so, Enter keeps the window and the
    // world as the game left it, and Save keeps the pruned world beside it
    // and the window open.
    void closeAfterTheGameWroteTheWorld_data()
    {
        QTest::addColumn<bool>("pressSave"); // else Enter
        QTest::newRow("Enter") << false;
        QTest::newRow("Save") << true;
    }
    void closeAfterTheGameWroteTheWorld()
    {
        QFETCH(bool, pressSave);
        const QString world = vxltest::makeTempDir(QStringLiteral("written")) + QStringLiteral("/Farm");
        QVERIFY(vxltest::writeFile(world + QStringLiteral("/level.dat"), "not read by the pruner"));
        QVERIFY(QDir().mkpath(world + QStringLiteral("/region")));
        setSetting(QStringLiteral("pruner/general/copyJava"), true);
        QPointer<MainWindow> w = buildWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        PrunerWorkspace* ws = vxltest::openInPruner(w, world);
        QVERIFY(ws);
        QVERIFY(ws->worldPath() != world); // a working copy
        w->prunerWidget->workspaceComboBox->setItemText(0, QStringLiteral("Farm"));
        ws->prunedUnsaved = true;
        QVERIFY(vxltest::writeFile(world + QStringLiteral("/level.dat"), "written by the game"));

        QString asked;
        bool saveIsDefault = true;
        bool whole = false;
        QObject context;
        vxltest::answerDialog<SmallDialog>(&context, [&](SmallDialog* d) {
            asked = d->messageLabel->text();
            saveIsDefault = d->button1->isDefault() || d->button1->autoDefault();
            whole = d->messageLabel->height() >= d->messageLabel->heightForWidth(d->messageLabel->width());
            if (!pressSave)
                vxlshot::save(d->grab().toImage(), QStringLiteral("mainwindow_close_world_changed"));
            if (pressSave)
                d->button1->click();
            else
                QTest::keyClick(d, Qt::Key_Return);
        });
        QVERIFY(!w->close());
        QVERIFY2(asked.startsWith(QStringLiteral("Save before closing Voxelry?\n\u2022 Pruner, Farm: "))
                     && asked.contains(QStringLiteral("The world of Pruner, Farm was changed by something else since "
                                                      "it was opened here (level.dat)"))
                     && asked.contains(QStringLiteral("Save writes nothing over that")),
                 qPrintable(asked));
        QVERIFY(!saveIsDefault);
        QVERIFY2(whole, "the question is cut");
        QVERIFY(w->isVisible());
        QCOMPARE(w->prunerWidget->workspaceCount(), 1);
        QVERIFY(ws->prunedUnsaved);
        QFile level(world + QStringLiteral("/level.dat"));
        QVERIFY(level.open(QIODevice::ReadOnly));
        QCOMPARE(level.readAll(), QByteArray("written by the game"));
        QCOMPARE(QFileInfo(world + QStringLiteral("_VXLunsaved")).isDir(), pressSave);
        // Discard closes the window as the user closes it: deleted from the
        // event loop, with the map's renderer stopped there.
        vxltest::answerDialog<SmallDialog>(&context, [](SmallDialog* d) { d->button2->click(); });
        QVERIFY(w->close());
        QTRY_VERIFY(w.isNull());
        QCOMPARE(QFileInfo(world + QStringLiteral("/level.dat")).size(), qint64(sizeof("written by the game") - 1));
    }

    void closeSavesGeometryAndDeletes()
    {
        QFETCH(bool, remember);
        setSetting(QStringLiteral("config/rememberGeometry"), remember);
        QPointer<MainWindow> w = buildWindow();
        w->handleTabChosen(0);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->setGeometry(60, 70, 900, 640);
        QTRY_COMPARE(w->size(), QSize(900, 640));
        const QByteArray expected = w->saveGeometry();

        QVERIFY(w->close());
        QTRY_VERIFY(w.isNull());
        QVERIFY(!dialogHost());
        QVERIFY(!QApplication::activeModalWidget());
        AppSettings::instance()->sync();
        if (remember) {
            const QByteArray stored = AppSettings::instance()->value(QStringLiteral("config/windowGeometry")).toByteArray();
            QCOMPARE(stored, expected);
            QCOMPARE(::screenOfSavedGeometry(stored), 0);
        } else {
            QVERIFY(!AppSettings::instance()->contains(QStringLiteral("config/windowGeometry")));
        }
    }

    void scaledOnce_data()
    {
        QTest::addColumn<int>("scaleIndex");
        QTest::addColumn<float>("scale");
        QTest::newRow("150 %") << 2 << 1.5f;
        QTest::newRow("index out of range: 100 %") << 9 << 1.0f;
    }

    void scaledOnce()
    {
        QFETCH(int, scaleIndex);
        QFETCH(float, scale);
        setSetting(QStringLiteral("config/scaleFactor"), scaleIndex);
        QPointer<MainWindow> w = buildWindow();
        QCOMPARE(uiScale(), scale);
        QCOMPARE(w->size(), QSize(1000, 700));
        // Layouts that scaled themselves are not scaled again by the window.
        QCOMPARE(w->notificationWidget->messageColumn->spacing(), int(10 * scale));
        // 20 round the banners, and on the left 20 past the tab column
        // (placed once the window shows).
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QWidget* tabs = w->tabButtonSettings->parentWidget();
        const auto tabsRight = [&] {
            return tabs->mapTo(w->notificationWidget->outerLayout->parentWidget(), QPoint(tabs->width(), 0)).x();
        };
        const auto outer = [&] { return w->notificationWidget->outerLayout->contentsMargins(); };
        QTRY_COMPARE(outer().left(), 20 + tabsRight());
        QCOMPARE(outer().top(), 20);
        QCOMPARE(outer().right(), 20);
        QCOMPARE(outer().bottom(), 20);
        QLayout* loading = w->startWidget->loadingWidget()->layout();
        QCOMPARE(loading->spacing(), int(20 * scale));
        const int m = qRound(20 * scale);
        QCOMPARE(loading->contentsMargins(), QMargins(m, m, m, m));
        // Pages the stacks hold without a parent are scaled once as well.
        QLayout* home = w->startWidget->homeWidget()->layout();
        QCOMPARE(home->spacing(), int(20 * scale));
        QCOMPARE(w->tabButtonSettings->size(), QSize(int(70 * scale), int(64 * scale)));
        QCOMPARE(w->controls.titleBar->height(), int(38 * scale));
        QCOMPARE(w->splitter->handleWidth(), int(6 * scale));
        delete w;
    }
};

VXL_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
