/*
 * Tests how the extensions manager scans the extensions folder: it renumbers priorities, stores
 * settings and indexes images. It also tests how a style worker runs the enabled Lua extensions
 * over a cloned tag tree and reports styles keyed by the original tags. Helpers write extension
 * folders, settings and sample trees. runPass sends one request to a worker and spins the event
 * loop until the worker's finished signal arrives. Every test starts from fresh extension
 * settings, and the shared ExtensionsManager must be rescanned after files are written and before
 * a worker is made. The child entry retireAndExit runs in its own process, so a test can watch
 * that program end while a worker still loops.
 */
#include "testsupport.h"
#include "extensionsettings.h"

#include "nbt/tags.h"
#include "scripting/extensionsmanager.h"
#include "scripting/nbtstyleworker.h"
#include "services/appsettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <lua.hpp>

#include <atomic>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_nbtstyles {

namespace {

// Shorthand for the application-wide settings object; the manager and the worker react to the
// values the tests put here.
AppSettings* settings()
{
    return AppSettings::instance();
}

QString extensionsDir()
{
    // The path follows the working-directory setting at each call, so changing that setting moves
    // the folder for every later helper call.
    return settings()->value(QStringLiteral("paths/workingDir")).toString() + QStringLiteral("/APP/extensions");
}

// An extension folder whose main.lua returns `module` (Lua source).
void writeExtension(const QString& folder, const QByteArray& module)
{
    // A failed write fails the running test through QVERIFY.
    QVERIFY(vxltest::writeFile(extensionsDir() + QLatin1Char('/') + folder + QStringLiteral("/main.lua"), module));
}

// A style extension with one sub-extension whose main runs `body` with
// `self`, `root` and `context` in scope.
QByteArray styleModule(const QByteArray& body)
{
    return "return { { type = EXTENSION_TYPE.NBT_EDITOR_STYLE,\n"
           "  main = function(self, root, context)\n" +
           body + "\n  end } }\n";
}

void writePng(const QString& path, QRgb colour)
{
    // An images subfolder may not exist yet, and QImage::save does not create folders, so the
    // parent path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A 2×2 image of one colour, so any pixel read back, such as pixel(0, 0), tells which file was
    // loaded.
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
}

// Stored settings of the extensions group: "id=priority" (and "id" alone
// for a group without priority), comma-separated.
void storeGroups(const QString& spec)
{
    // Example: "a=3,nopri" enables groups a and nopri and gives only a the priority 3; empty
    // entries are skipped, so an empty spec stores nothing.
    for (const QString& entry : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char('='));
        const QString group = QStringLiteral("app/extensions/") + parts.at(0);
        settings()->setValue(group + QStringLiteral("/enabled"), true);
        if (parts.size() > 1)
            settings()->setValue(group + QStringLiteral("/priority"), parts.at(1).toInt());
    }
}

QString storedPriorities()
{
    QStringList out;
    // Every group under app/extensions is listed as id=priority, with an empty priority for a
    // group that has none; internalVersion is a key, not a group, so it is left out.
    settings()->beginGroup(QStringLiteral("app/extensions"));
    for (const QString& group : settings()->childGroups())
        out.append(group + QLatin1Char('=') + settings()->value(group + QStringLiteral("/priority")).toString());
    settings()->endGroup();
    return out.join(QLatin1Char(','));
}

QString order(const ExtensionsManager& manager)
{
    QStringList out;
    // Entries come out as priority:id in the container's iteration order; a at 0 and b at 1 give
    // "0:a,1:b".
    for (auto it = manager.priorities.cbegin(); it != manager.priorities.cend(); ++it)
        out.append(QStringLiteral("%1:%2").arg(it.key()).arg(it.value()));
    return out.join(QLatin1Char(','));
}

// root { a { x }, l [ { y } ], boom? }
Tag* sampleTree(bool withBoom = false)
{
    auto* root = new TagCompound("root");
    auto* a = static_cast<TagCompound*>(root->addChild(new TagCompound("a")));
    a->addChild(new TagInt("x", 1));
    auto* l = static_cast<TagList*>(root->addChild(new TagList("l")));
    // The list element has no name; the recursion test names it by '#' and its row, giving "#0".
    auto* element = static_cast<TagCompound*>(l->addChild(new TagCompound()));
    element->addChild(new TagString("y", "v"));
    // The extra byte tag lets one extension fail on one tree and succeed on another.
    if (withBoom)
        root->addChild(new TagByte("boom", 1));
    return root;
}

// One pass of `worker` over a copy of `root`, waited for on this thread.
struct Pass
{
    // Stays false when the timeout passed without a finished signal, so callers check it before
    // trusting the other fields.
    bool finished = false;
    bool status = false;
    // Styles per tag, keyed by the original tags rather than the copy; each entry is a prefix and
    // a value, such as "LT-f1" after setLabel(root, 'f1').
    QHash<Tag*, QStringList> map;
    QStringList failures;
};

Pass runPass(NBTStyleWorker& worker, Tag* root, int timeoutMs = 10000)
{
    Pass pass;
    // A local context object: the connection is dropped when it is destroyed at return, so a late
    // finished signal cannot write into this Pass or fire during a later call.
    QObject receiver;
    QObject::connect(&worker, &NBTStyleWorker::finished, &receiver, [&](const NBTStyleResult& result) {
        pass.finished = true;
        pass.status = result.status;
        pass.map = result.styleMap;
        pass.failures = result.failures;
    });
    // The worker gets a fresh copy whose tags point back to the originals, which is why the
    // results are keyed by root's tags; retiredWorkerEndsOnItsThread shows the worker frees the
    // copy it is given.
    worker.request(QStringLiteral("pass"), Tag::cloneWithOrigin(root));
    // qWaitFor runs the event loop, which delivers the finished signal sent from the worker's
    // thread.
    if (!QTest::qWaitFor([&] { return pass.finished; }, timeoutMs))
        qWarning("the pass did not finish in time");
    return pass;
}

// A Lua string literal holding a compiled chunk that returns 'x'.
QByteArray compiledChunk()
{
    // A full state with all standard libraries, so string.dump can produce real bytecode for the
    // binary-chunk case.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, "return string.dump(function() return 'x' end)");
    size_t len = 0;
    // lua_tolstring also returns the length, because the dump may hold zero bytes that would end a
    // C string early.
    const char* bytes = lua_tolstring(L, -1, &len);
    QByteArray literal = "'";
    for (size_t i = 0; i < len; ++i)
        literal += '\\' + QByteArray::number(uchar(bytes[i]));
    // The literal is complete before the state is closed, because bytes points into memory that
    // belongs to the state.
    lua_close(L);
    return literal + "'";
}

} // namespace

// A worker retired during an endless pass just before the program ends:
// the end waits for its thread instead of pulling the runtime from under
// it. args: the working folder (with the extension "endless").
VXL_TEST_CHILD(retireAndExit)
{
    settings()->setValue(QStringLiteral("paths/workingDir"), args.value(0));
    // Version 2 keeps the scan from resetting the extensions folder; layoutVersion shows that a
    // missing or older version wipes it.
    settings()->setValue(QStringLiteral("app/extensions/internalVersion"), 2);
    // Ten minutes of budget, so the time limit cannot end the pass before retire does.
    settings()->setValue(QStringLiteral("extensions/timeLimitSeconds"), 600);
    ExtensionsManager::instance()->loadExtensions();
    vxltest::LogCapture log;
    // Never deleted here: retire alone must let the process end.
    auto* worker = new NBTStyleWorker(NBTFileContext());
    QScopedPointer<Tag> root(sampleTree());
    worker->request(QStringLiteral("pass"), Tag::cloneWithOrigin(root.data()));
    // The extension prints "looping" just before its loop, so seeing the line means the pass is
    // inside it; exit code 2 tells the parent it never got there.
    if (!QTest::qWaitFor([&] { return log.contains(QStringLiteral("LUA-looping")); }, 30000))
        return 2;
    // Returning straight after retire ends the program while the loop still runs; the parent test
    // needs a normal exit with code 0.
    worker->retire();
    return 0;
}

// Each private slot is a Qt test function, and init runs before every one of them.
class TestNBTStyles : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test gets empty extension settings with only internalVersion stored, as
        // emptyScanWritesNothing checks, plus an existing extensions folder.
        vxltest::freshExtensionSettings();
        QVERIFY(QFileInfo(extensionsDir()).isDir());
    }

    void emptyScanWritesNothing()
    {
        // A scan of an empty folder adds no priority, no image and no setting.
        ExtensionsManager manager;
        manager.loadExtensions();
        QVERIFY(manager.priorities.isEmpty());
        QVERIFY(manager.images.isEmpty());
        settings()->beginGroup(QStringLiteral("app/extensions"));
        QCOMPARE(settings()->allKeys(), QStringList{QStringLiteral("internalVersion")});
        settings()->endGroup();
    }

    void scanRenumbersAndRegisters_data()
    {
        QTest::addColumn<QString>("stored");   // id=priority, or id without priority
        QTest::addColumn<QString>("folders");
        QTest::addColumn<QString>("expected"); // priorities after the scan
        // Stored priorities are compacted to 0, 1, 2 in their old order; c had no stored group and
        // goes after them.
        QTest::newRow("kept order, new folder last") << "a=3,b=7" << "a,b,c" << "0:a,1:b,2:c";
        QTest::newRow("old order, not names") << "a=7,b=3" << "a,b" << "0:b,1:a";
        // Equal priorities are broken by id, so a comes first although b was stored first.
        QTest::newRow("equal priorities both kept, by id") << "b=5,a=5" << "a,b" << "0:a,1:b";
        // A stored group whose folder is gone is dropped from the order and from settings.
        QTest::newRow("folder gone") << "a=1,gone=0" << "a" << "0:a";
        // Removed, then found again as a new folder: last, enabled.
        QTest::newRow("no priority") << "a=4,nopri" << "a,nopri" << "0:a,1:nopri";
        // Ids are the folder names in lower case.
        QTest::newRow("folder name in capitals") << "" << "MyExt" << "0:myext";
    }

    void scanRenumbersAndRegisters()
    {
        QFETCH(QString, stored);
        QFETCH(QString, folders);
        QFETCH(QString, expected);
        storeGroups(stored);
        // Stored as disabled, so the enabled check below proves that a group without a priority is
        // treated as a new folder and enabled again.
        if (stored.contains(QLatin1String("nopri")))
            settings()->setValue(QStringLiteral("app/extensions/nopri/enabled"), false);
        for (const QString& folder : folders.split(QLatin1Char(',')))
            QVERIFY(QDir().mkpath(extensionsDir() + QLatin1Char('/') + folder));

        ExtensionsManager manager;
        manager.loadExtensions();
        QCOMPARE(order(manager), expected);
        // The stored priorities agree with the run order; every group left
        // has a folder.
        QStringList stillStored;
        for (auto it = manager.priorities.cbegin(); it != manager.priorities.cend(); ++it)
            stillStored.append(QStringLiteral("%1=%2").arg(it.value()).arg(it.key()));
        std::sort(stillStored.begin(), stillStored.end());
        QCOMPARE(storedPriorities(), stillStored.join(QLatin1Char(',')));
        // An id with no stored priority is a newly found folder, and each one must have been
        // stored as enabled.
        for (const QString& id : qAsConst(manager.priorities)) {
            if (!stored.contains(id + QLatin1Char('=')))
                QCOMPARE(settings()->value(QStringLiteral("app/extensions/%1/enabled").arg(id)).toBool(), true);
        }

        // A second scan changes nothing.
        manager.loadExtensions();
        // The second scan must give exactly the same order as the first.
        QCOMPARE(order(manager), expected);
    }

    void layoutVersion_data()
    {
        QTest::addColumn<int>("stored"); // -1: not stored
        QTest::addColumn<bool>("reset");
        // A missing or older layout version resets the folder; version 2 or later keeps it.
        QTest::newRow("missing") << -1 << true;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("2") << 2 << false;
        QTest::newRow("3") << 3 << false;
    }

    void layoutVersion()
    {
        QFETCH(int, stored);
        QFETCH(bool, reset);
        if (stored == -1)
            settings()->remove(QStringLiteral("app/extensions/internalVersion"));
        else
            settings()->setValue(QStringLiteral("app/extensions/internalVersion"), stored);
        writeExtension(QStringLiteral("a"), styleModule(""));
        storeGroups(QStringLiteral("a=0"));

        ExtensionsManager manager;
        // Before any scan the manager has nothing to save, so the stored value, or its absence
        // read as -1, is left as it was.
        manager.saveInternalVersion(); // no scan yet: nothing written
        QCOMPARE(settings()->value(QStringLiteral("app/extensions/internalVersion"), -1).toInt(), stored);

        manager.loadExtensions();
        // A reset deletes a's main.lua, orders no extension and leaves defaultsPending set; the
        // extensions folder itself exists again afterwards.
        QCOMPARE(manager.defaultsPending, reset);
        QCOMPARE(QFileInfo::exists(extensionsDir() + QStringLiteral("/a/main.lua")), !reset);
        QVERIFY(QFileInfo(extensionsDir()).isDir());
        QCOMPARE(order(manager), reset ? QString() : QStringLiteral("0:a"));
        // The scan sets the field; only saveInternalVersion stores it.
        QCOMPARE(manager.internalVersion, 2);
        QCOMPARE(settings()->value(QStringLiteral("app/extensions/internalVersion"), -1).toInt(), stored);
        manager.saveInternalVersion();
        QCOMPARE(settings()->value(QStringLiteral("app/extensions/internalVersion")).toInt(), 2);
        // A later scan of the same process keeps the folder and the flag.
        writeExtension(QStringLiteral("b"), styleModule(""));
        // A second scan in the same process does not reset again, even when the first one did, and
        // leaves defaultsPending as the first scan set it.
        manager.loadExtensions();
        QVERIFY(QFileInfo::exists(extensionsDir() + QStringLiteral("/b/main.lua")));
        QCOMPARE(manager.defaultsPending, reset);
    }

    void imagesAreKeyedAndNumbered()
    {
        const QString dir = extensionsDir();
        storeGroups(QStringLiteral("x=0,y=1,z=2"));
        settings()->setValue(QStringLiteral("app/extensions/z/enabled"), false);
        writePng(dir + QStringLiteral("/x/images/b.png"), qRgb(1, 0, 0));
        writePng(dir + QStringLiteral("/x/images/a/B.png"), qRgb(2, 0, 0));
        // An upper-case .PNG suffix is not indexed: the lower-cased key of this file gives 0
        // below.
        writePng(dir + QStringLiteral("/x/images/c.PNG"), qRgb(3, 0, 0));
        writePng(dir + QStringLiteral("/y/images/k.png"), qRgb(4, 0, 0));
        // A file that does not decode still takes an id and holds a null image.
        QVERIFY(vxltest::writeFile(dir + QStringLiteral("/y/images/l.png"), "not a png"));
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/z/images")));
        writePng(dir + QStringLiteral("/z/images/m.png"), qRgb(5, 0, 0)); // disabled: loaded too

        ExtensionsManager manager;
        manager.loadExtensions();
        // Keys are lower-cased paths relative to the extensions folder. They are numbered from
        // 1000000 in run order x, y, z, and by path within one extension, so a/b.png comes before
        // b.png.
        const QMap<QString, int> expected{{QStringLiteral("x/images/a/b.png"), 1000000},
                                          {QStringLiteral("x/images/b.png"), 1000001},
                                          {QStringLiteral("y/images/k.png"), 1000002},
                                          {QStringLiteral("y/images/l.png"), 1000003},
                                          {QStringLiteral("z/images/m.png"), 1000004}};
        QCOMPARE(manager.imageIds, expected);
        // images is indexed by id minus 1000000: index 0 holds a/B.png's colour and index 2 holds
        // k.png's.
        QCOMPARE(manager.images.size(), 5);
        QCOMPARE(manager.images.at(0).pixel(0, 0), qRgb(2, 0, 0));
        QCOMPARE(manager.images.at(2).pixel(0, 0), qRgb(4, 0, 0));
        QVERIFY(manager.images.at(3).isNull()); // did not decode: keeps its id
        QCOMPARE(manager.imageId(QStringLiteral("y/images/k.png")), 1000002);
        QCOMPARE(manager.imageId(QStringLiteral("x/images/c.png")), 0);

        // The run order decides the numbering.
        settings()->setValue(QStringLiteral("app/extensions/y/priority"), -1);
        manager.loadExtensions();
        QCOMPARE(manager.imageId(QStringLiteral("y/images/k.png")), 1000000);
        QCOMPARE(manager.imageId(QStringLiteral("x/images/a/b.png")), 1000002);
    }

    // The image index is read by style passes while the GUI thread rescans.
    void imageLookupsDuringScans()
    {
        writePng(extensionsDir() + QStringLiteral("/x/images/a.png"), qRgb(1, 2, 3));
        ExtensionsManager manager;
        manager.loadExtensions();
        std::atomic<bool> done{false};
        std::atomic<int> wrong{0};
        // The lookup runs without any lock of its own. 0, meaning nothing found, is accepted while
        // a scan is under way; any id other than 0 and 1000000 counts as wrong.
        std::unique_ptr<QThread> reader(QThread::create([&] {
            while (!done.load()) {
                const int id = manager.imageId(QStringLiteral("x/images/a.png"));
                if (id != 1000000 && id != 0)
                    ++wrong;
            }
        }));
        reader->start();
        // A thousand rescans give many chances for a lookup to overlap a rebuild of the index.
        for (int i = 0; i < 1000; ++i)
            manager.loadExtensions();
        done = true;
        QVERIFY(reader->wait(10000));
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(manager.imageId(QStringLiteral("x/images/a.png")), 1000000);
    }

    void enabledExtensionsInRunOrder()
    {
        // At this point no folders exist, so no extension is enabled and the list is empty.
        ExtensionsManager::instance()->loadExtensions();
        QCOMPARE(NBTStyleWorker::enabledExtensions(), QString());

        for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            QVERIFY(QDir().mkpath(extensionsDir() + QLatin1Char('/') + id));
        storeGroups(QStringLiteral("c=0,b=1,a=2"));
        settings()->setValue(QStringLiteral("app/extensions/b/enabled"), false);
        ExtensionsManager::instance()->loadExtensions();
        // b is disabled, so the enabled ids come in priority order c then a, joined by commas.
        QCOMPARE(NBTStyleWorker::enabledExtensions(), QStringLiteral("c,a"));
        settings()->remove(QStringLiteral("app/extensions/c/enabled")); // missing counts as off
        // There is no rescan in between: the enabled flags are read from settings at each call.
        QCOMPARE(NBTStyleWorker::enabledExtensions(), QStringLiteral("a"));
    }

    // What the Style calls leave on the origin of the tag they are given.
    void styleCalls_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");
        // A reset removes the earlier setting of its kind, so nothing is left.
        QTest::newRow("colour then reset") << QByteArray("Style:setBackgroundColor(root, 'red')\n"
                                                         "Style:resetBackgroundColor(root)")
                                           << QStringList();
        // Both colours stay, in the order they were set.
        QTest::newRow("two colours, later last")
            << QByteArray("Style:setBackgroundColor(root, 'red'); Style:setBackgroundColor(root, 'blue')")
            << QStringList{"BG-red", "BG-blue"};
        // resetLabel removes both labels and keeps the label colour and the background in their
        // order.
        QTest::newRow("reset of one kind only")
            << QByteArray("Style:setLabel(root, 'a'); Style:setLabelColor(root, 'x')\n"
                          "Style:setLabel(root, 'b'); Style:setBackgroundColor(root, 'y')\n"
                          "Style:resetLabel(root)")
            << QStringList{"LC-x", "BG-y"};
        QTest::newRow("label colour reset") << QByteArray("Style:setLabelColor(root, 'x'); Style:setLabel(root, 'L')\n"
                                                          "Style:setLabelColor(root, 'z'); Style:resetLabelColor(root)")
                                            << QStringList{"LT-L"};
        // ':DB/' followed by a number gives that number; '12.9' is cut to 12, and text that is not
        // a number gives no entry at all.
        QTest::newRow("database icon") << QByteArray("Style:setIcon(root, ':DB/12')") << QStringList{"IC-12"};
        QTest::newRow("database icon truncated") << QByteArray("Style:setIcon(root, ':DB/12.9')") << QStringList{"IC-12"};
        QTest::newRow("database icon not a number") << QByteArray("Style:setIcon(root, ':DB/x')") << QStringList();
        // Without the exact ':DB/' prefix the text is looked up as an image path, and an unknown
        // path gives 0.
        QTest::newRow("prefix is case-sensitive") << QByteArray("Style:setIcon(root, ':db/12')") << QStringList{"IC-0"};
        // The path is matched in lower case against the key myext/images/a.png; it is the only
        // image, so its id is 1000000.
        QTest::newRow("extension image in any case")
            << QByteArray("Style:setIcon(root, 'MyExt/Images/A.png')") << QStringList{"IC-1000000"};
        QTest::newRow("extension image missing") << QByteArray("Style:setIcon(root, 'myext/images/none.png')")
                                                 << QStringList{"IC-0"};
        // A plain clone has no origin to carry the style, so both calls leave nothing.
        QTest::newRow("tag without origin") << QByteArray("Style:setLabel(root:clone(), 'x')\n"
                                                          "Style:setIcon(root:clone(), ':DB/3')")
                                            << QStringList();
        // context.path carries the path set on the NBTFileContext that was given to the worker.
        QTest::newRow("context reaches the extension") << QByteArray("Style:setLabel(root, context.path)")
                                                       << QStringList{"LT-level.dat"};
    }

    void styleCalls()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        writeExtension(QStringLiteral("MyExt"), styleModule(body));
        writePng(extensionsDir() + QStringLiteral("/MyExt/images/A.png"), qRgb(1, 1, 1));
        ExtensionsManager::instance()->loadExtensions();
        // The folder MyExt is registered as the id myext and runs first.
        QCOMPARE(ExtensionsManager::instance()->priorities.value(0), QStringLiteral("myext"));

        NBTFileContext context;
        context.path = QStringLiteral("level.dat");
        NBTStyleWorker worker(context);
        QScopedPointer<Tag> root(sampleTree());
        const Pass pass = runPass(worker, root.data());
        QVERIFY(pass.finished);
        QVERIFY(pass.status);
        QCOMPARE(pass.map.value(root.data()), expected);
        // Nothing lands on any other tag, nor on a tag of the copy.
        for (auto it = pass.map.cbegin(); it != pass.map.cend(); ++it)
            QVERIFY(it.key() == root.data() || it.value().isEmpty());
    }

    // Priority order of the extensions, each sub-extension's main in list
    // order, then the recursive ones over the tree: a tag before its
    // children, all recursive sub-extensions for one tag before the next.
    void builtInScriptRunsInOrder()
    {
        // The type-99 sub-extension never runs. The recursive sub-extension runs its main after f1
        // and then its recursion on each tag. current.name is empty for the list element, so its
        // row is used instead.
        writeExtension(QStringLiteral("first"),
                       "local function mark(root, text) Style:setLabel(root, text) end\n"
                       "return {\n"
                       " { type = EXTENSION_TYPE.NBT_EDITOR_STYLE, main = function(self, root) mark(root, 'f1') end },\n"
                       " { type = 99, main = function(self, root) mark(root, 'other type') end },\n"
                       " { type = EXTENSION_TYPE.NBT_EDITOR_STYLE, recursive = true,\n"
                       "   main = function(self, root) mark(root, 'f2') end,\n"
                       "   recursion = function(self, root, current, context)\n"
                       "     mark(root, 'r2:' .. (current.name ~= '' and current.name or '#' .. current:getRow()))\n"
                       "   end },\n"
                       "}\n");
        // The recursion labels each tag with its current.type.
        writeExtension(QStringLiteral("second"),
                       "return { { type = EXTENSION_TYPE.NBT_EDITOR_STYLE, recursive = true,\n"
                       "   main = function(self, root) Style:setLabel(root, 's1') end,\n"
                       "   recursion = function(self, root, current) Style:setLabel(root, 'r3:' .. current.type) end } }\n");
        writeExtension(QStringLiteral("off"), styleModule("Style:setLabel(root, 'disabled ran')"));
        // The run order is first then second; off is disabled, so 'disabled ran' must never
        // appear.
        storeGroups(QStringLiteral("second=1,first=0,off=2"));
        settings()->setValue(QStringLiteral("app/extensions/off/enabled"), false);
        ExtensionsManager::instance()->loadExtensions();

        NBTStyleWorker worker{NBTFileContext()};
        QScopedPointer<Tag> root(sampleTree());
        const Pass pass = runPass(worker, root.data());
        QVERIFY(pass.status);
        // Every main runs before any recursion: f1 and f2 from first, then s1 from second.
        QStringList expected{"LT-f1", "LT-f2", "LT-s1"};
        // root(10) a(10) x(3) l(9) #0(10) y(8)
        const QList<QPair<QString, int>> walk{{"root", 10}, {"a", 10}, {"x", 3}, {"l", 9}, {"#0", 10}, {"y", 8}};
        for (const auto& step : walk) {
            // For each tag in pre-order, first's recursion runs before second's, so r2 and r3
            // entries alternate.
            expected << QStringLiteral("LT-r2:") + step.first << QStringLiteral("LT-r3:%1").arg(step.second);
        }
        QCOMPARE(pass.map.value(root.data()), expected);
    }

    // One broken extension between two good ones: it adds nothing (not even
    // what it styled before its error), the others style as if it were not
    // there, and the failure names it by its manifest's name with the file
    // and line; the next pass says the same.
    void brokenExtensionIsIsolated_data()
    {
        QTest::addColumn<QByteArray>("module");
        QTest::addColumn<QString>("failure");
        // The line comments count the module's lines, so each expected message names the line of
        // its error.
        const QByteArray head = "return { { type = EXTENSION_TYPE.NBT_EDITOR_STYLE, recursive = true,\n"; // line 1
        QTest::newRow("error in main")
            << head + "  main = function(self, root)\n"                        // 2
                      "    Style:setLabel(root, 'partial')\n"                   // 3
                      "    error('no colour for ' .. root.name)\n"              // 4
                      "  end,\n  recursion = function() end } }\n"
            << "The style extension \"Broken Colours\" failed at line 4 of main.lua: no colour for root";
        QTest::newRow("error in recursion")
            << head + "  main = function(self, root) Style:setLabel(root, 'partial') end,\n"  // 2
                      "  recursion = function(self, root, current)\n"                        // 3
                      "    Style:setLabelColor(current, 'red')\n"                            // 4
                      "    local n = current.name .. nil\n"                                  // 5
                      "  end } }\n"
            << "The style extension \"Broken Colours\" failed at line 5 of main.lua: attempt to concatenate a nil value";
        QTest::newRow("error while loading, in a module of its own")
            << QByteArray("local colours = require('broken/lib/colours')\nreturn {}\n")
            << "The style extension \"Broken Colours\" failed at line 2 of lib/colours.lua: attempt to index a nil value";
        // An empty module makes the test create the folder without a main.lua.
        QTest::newRow("no main.lua in its folder")
            << QByteArray()
            << "The style extension \"Broken Colours\" could not be loaded: its folder holds no \"main.lua\".";
        // The 0.3 s setting appears as 300 ms in the message.
        QTest::newRow("over its time budget")
            << head + "  main = function(self, root)\n    Style:setLabel(root, 'partial')\n"
                      "    while true do end\n  end } }\n"
            << "The style extension \"Broken Colours\" failed at line 4 of main.lua: the script ran longer than its "
               "time limit of 300 ms";
    }
    void brokenExtensionIsIsolated()
    {
        QFETCH(QByteArray, module);
        QFETCH(QString, failure);
        // A short budget, so the endless row ends quickly.
        settings()->setValue(QStringLiteral("extensions/timeLimitSeconds"), 0.3);
        writeExtension(QStringLiteral("first"),
                       "return { { type = EXTENSION_TYPE.NBT_EDITOR_STYLE, recursive = true,\n"
                       "  main = function(self, root) Style:setLabel(root, 'first') end,\n"
                       "  recursion = function(self, root, current) Style:setBackgroundColor(current, 'blue') end } }\n");
        if (module.isEmpty())
            QVERIFY(QDir().mkpath(extensionsDir() + QStringLiteral("/broken")));
        else
            writeExtension(QStringLiteral("broken"), module);
        QVERIFY(vxltest::writeFile(extensionsDir() + QStringLiteral("/broken/manifest.json"),
                                   R"({"name": "Broken Colours", "version": "1.0"})"));
        // Written for every row; only the loading row requires it.
        QVERIFY(vxltest::writeFile(extensionsDir() + QStringLiteral("/broken/lib/colours.lua"),
                                   "local t = nil\nlocal x = t[1]\nreturn x\n"));
        writeExtension(QStringLiteral("last"), styleModule("Style:setLabelColor(root, 'green')"));
        // broken runs between first and last.
        storeGroups(QStringLiteral("first=0,broken=1,last=2"));
        ExtensionsManager::instance()->loadExtensions();

        NBTStyleWorker worker{NBTFileContext()};
        QScopedPointer<Tag> root(sampleTree());
        // Both rounds use one worker, so the second pass must repeat the failure rather than skip
        // or forget the broken extension.
        for (int round = 0; round < 2; ++round) {
            vxltest::LogCapture log;
            const Pass pass = runPass(worker, root.data());
            QVERIFY(pass.finished);
            QVERIFY(!pass.status);
            // The result holds first's label, last's label colour, then first's recursion on root;
            // nothing comes from broken, neither 'partial' nor red.
            QCOMPARE(pass.map.value(root.data()), (QStringList{"LT-first", "LC-green", "BG-blue"}));
            // Tag a gets only the background from first's recursion.
            QCOMPARE(pass.map.value(root->children.at(0).data()), QStringList{"BG-blue"});
            QCOMPARE(pass.failures.size(), 1);
            // startsWith, because the message may go on after the expected text.
            QVERIFY2(pass.failures.first().startsWith(failure), qPrintable(pass.failures.first()));
        }
    }

    void failedPassesDoNotStick()
    {
        // The extension raises only on trees that hold the boom tag.
        writeExtension(QStringLiteral("boomer"), styleModule("if root:contains('boom') then error('boom found') end\n"
                                                             "Style:setLabel(root, 'ok')"));
        ExtensionsManager::instance()->loadExtensions();
        NBTStyleWorker worker{NBTFileContext()};
        QScopedPointer<Tag> withBoom(sampleTree(true));
        QScopedPointer<Tag> without(sampleTree(false));
        vxltest::LogCapture log;
        Pass pass = runPass(worker, withBoom.data());
        QVERIFY(pass.finished);
        QVERIFY(!pass.status);
        QCOMPARE(pass.failures.size(), 1);
        QVERIFY2(pass.failures.first().contains(QStringLiteral("boom found")), qPrintable(pass.failures.first()));
        // Said to the user in the failure's words; Lua's raw message is not
        // logged besides.
        QVERIFY(!log.contains(QStringLiteral("ERROR-")));
        // Same worker with a tree without boom: the earlier failure does not carry over.
        pass = runPass(worker, without.data());
        QVERIFY(pass.status);
        QCOMPARE(pass.map.value(without.data()), QStringList{"LT-ok"});
    }

    // Extensions are downloaded code: what the restricted runtime refuses
    // fails the pass, and nothing outside the extensions folder loads.
    void restrictedPasses_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("allowed");
        // What an extension may do, through the same harness.
        QTest::newRow("text chunk") << QByteArray("assert(load('return 1'))()") << true;
        QTest::newRow("module below the folder") << QByteArray("require('ext/helper')") << true;
        // Each refused row raises before the final label, so the map stays empty and the pass
        // fails.
        QTest::newRow("os.execute") << QByteArray("os.execute('touch ' .. BASE_PATH .. '/../../ran')") << false;
        QTest::newRow("io.open") << QByteArray("io.open(BASE_PATH .. '/../../ran', 'w')") << false;
        QTest::newRow("package.loadlib") << QByteArray("package.loadlib('libc.so.6', 'system')") << false;
        QTest::newRow("C module") << QByteArray("require('lfs')") << false;
        // BINARY: a valid compiled chunk, made by a full state below.
        QTest::newRow("binary chunk") << QByteArray("assert(load(BINARY))()") << false;
        QTest::newRow("require up and out") << QByteArray("require('../outside')") << false;
        QTest::newRow("require through a folder") << QByteArray("require('ext/../../outside')") << false;
        QTest::newRow("dofile") << QByteArray("dofile(BASE_PATH .. '/../outside.lua')") << false;
    }

    void restrictedPasses()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, allowed);
        // BINARY is replaced by the escaped literal of real bytecode before the body is written.
        body.replace("BINARY", compiledChunk());
        const QString workingDir = settings()->value(QStringLiteral("paths/workingDir")).toString();
        // A script just outside the extensions folder that would label the root if it ever ran.
        QVERIFY(vxltest::writeFile(workingDir + QStringLiteral("/APP/outside.lua"),
                                   "Style:setLabel(ROOT, 'outside ran') return {}"));
        // ROOT is set as a global so outside.lua could reach the tag; 'went on' is labelled only
        // if the body did not raise.
        writeExtension(QStringLiteral("ext"), styleModule("ROOT = root\n" + body + "\nStyle:setLabel(root, 'went on')"));
        QVERIFY(vxltest::writeFile(extensionsDir() + QStringLiteral("/ext/helper.lua"), "return {}"));
        ExtensionsManager::instance()->loadExtensions();
        NBTStyleWorker worker{NBTFileContext()};
        QScopedPointer<Tag> root(sampleTree());
        const Pass pass = runPass(worker, root.data());
        QVERIFY(pass.finished);
        QCOMPARE(pass.status, allowed);
        QCOMPARE(pass.map.value(root.data()), allowed ? QStringList{"LT-went on"} : QStringList());
        // After any row, the file the os.execute and io.open rows aim at must not exist here.
        QVERIFY(!QFileInfo::exists(workingDir + QStringLiteral("/ran")));
    }

    void modulesResolveWithoutRegardToCase()
    {
        // The folder and the file are spelt with capitals, while require uses lower case.
        QVERIFY(vxltest::writeFile(extensionsDir() + QStringLiteral("/MyExt/Lib/Colours.lua"), "return 'green'"));
        writeExtension(QStringLiteral("MyExt"),
                       styleModule("Style:setBackgroundColor(root, require('myext/lib/colours'))"));
        ExtensionsManager::instance()->loadExtensions();
        // extensionFolder maps the lower-case id back to the folder as it is spelt on disk.
        QCOMPARE(ExtensionsManager::extensionFolder(QStringLiteral("myext")), extensionsDir() + QStringLiteral("/MyExt"));
        NBTStyleWorker worker{NBTFileContext()};
        QScopedPointer<Tag> root(sampleTree());
        const Pass pass = runPass(worker, root.data());
        QVERIFY(pass.status);
        QCOMPARE(pass.map.value(root.data()), QStringList{"BG-green"});
    }

    void passesHaveATimeBudget_data()
    {
        QTest::addColumn<QByteArray>("module");
        QTest::newRow("endless main") << styleModule("while true do end");
        // Catching the stop with pcall and looping again must still end the pass in time.
        QTest::newRow("caught and looped") << styleModule("while true do pcall(function() while true do end end) end");
        // This loop runs while the module loads, before any main exists.
        QTest::newRow("endless module") << QByteArray("while true do end");
    }

    void passesHaveATimeBudget()
    {
        QFETCH(QByteArray, module);
        // A 100 ms budget.
        settings()->setValue(QStringLiteral("extensions/timeLimitSeconds"), 0.1);
        writeExtension(QStringLiteral("slow"), module);
        ExtensionsManager::instance()->loadExtensions();
        NBTStyleWorker worker{NBTFileContext()};
        QScopedPointer<Tag> root(sampleTree());
        QElapsedTimer timer;
        timer.start();
        // runPass waits at most 5 s here.
        const Pass pass = runPass(worker, root.data(), 5000);
        QVERIFY(pass.finished);
        QVERIFY(!pass.status);
        // Well under the 5 s default: the setting's 100 ms ended it.
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }

    void deletingTheWorkerStopsItsPass()
    {
        // A 60 s budget, so only the deletion can stop the loop within the check below.
        settings()->setValue(QStringLiteral("extensions/timeLimitSeconds"), 60);
        writeExtension(QStringLiteral("slow"), styleModule("while true do end"));
        ExtensionsManager::instance()->loadExtensions();
        auto* worker = new NBTStyleWorker(NBTFileContext());
        QScopedPointer<Tag> root(sampleTree());
        worker->request(QStringLiteral("pass"), Tag::cloneWithOrigin(root.data()));
        // Gives the pass time to enter the endless loop before the delete.
        QTest::qWait(200);
        QElapsedTimer timer;
        timer.start();
        delete worker;
        // The delete must return within a second, so it stops the running script rather than
        // waiting out the budget.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    }

    // The extensions page makes a worker, connects to it and starts it. The
    // worker loads nothing before it is started, so what it loaded reaches
    // an owner however long the owner took to connect (it used to load from
    // the constructor on, and a quick load on a busy machine reported to no
    // one). A worker retired before it started goes without a thread.
    void loadedReachesTheOwnerThatStartsIt()
    {
        writeExtension(QStringLiteral("good"), styleModule("Style:setLabel(root, 'good')"));
        writeExtension(QStringLiteral("bad"), "error('bad on purpose')\n");
        ExtensionsManager::instance()->loadExtensions();
        // The second argument lists the ids to load; nothing is loaded until start.
        auto* worker = new NBTStyleWorker(NBTFileContext(), {QStringLiteral("good"), QStringLiteral("bad")});
        QTest::qWait(300); // the owner busy with other things
        // The spy is made after the delay and before start, and it must still catch loaded.
        QSignalSpy loaded(worker, &NBTStyleWorker::loaded);
        worker->start();
        QVERIFY(loaded.wait(30000));
        // loaded carries the ids that failed, then their messages; only bad fails, and its message
        // holds its error text.
        QCOMPARE(loaded.constFirst().at(0).toStringList(), QStringList{QStringLiteral("bad")});
        QVERIFY2(loaded.constFirst().at(1).toStringList().value(0).contains(QStringLiteral("bad on purpose")),
                 qPrintable(loaded.constFirst().at(1).toStringList().join(QLatin1Char('|'))));
        // retire ends a started worker; the test does not delete it.
        worker->retire();

        auto* idle = new NBTStyleWorker(NBTFileContext(), {QStringLiteral("good")});
        QSignalSpy gone(idle, &QObject::destroyed);
        QSignalSpy idleLoaded(idle, &NBTStyleWorker::loaded);
        // Retired before start: the worker is destroyed and never emits loaded.
        idle->retire();
        QVERIFY(gone.wait(5000));
        QCOMPARE(idleLoaded.count(), 0);
    }

    // Retired during a pass: the pass stops and reports nothing, the request
    // queued behind it never runs, and both trees, the runtime and the
    // worker itself go on the worker's thread.
    void retiredWorkerEndsOnItsThread()
    {
        // Ten minutes of budget, so only retire can end the loop.
        settings()->setValue(QStringLiteral("extensions/timeLimitSeconds"), 600);
        writeExtension(QStringLiteral("endless"), styleModule("Print('looping') while true do end"));
        ExtensionsManager::instance()->loadExtensions();
        vxltest::LogCapture log;
        auto* worker = new NBTStyleWorker(NBTFileContext());
        int finished = 0;
        QObject receiver;
        // Counts finished signals; retire must leave the count at 0.
        connect(worker, &NBTStyleWorker::finished, &receiver, [&] { ++finished; });

        // Where each object is destroyed; the worker's thread records too.
        QMutex mutex;
        QHash<QString, QThread*> freedOn;
        const auto watch = [&](QObject* object, const QString& name) {
            // With no context object the slot runs directly on whichever thread destroys the
            // object and records that thread; the mutex guards the hash that both threads touch.
            connect(object, &QObject::destroyed, [&, name] {
                QMutexLocker lock(&mutex);
                freedOn.insert(name, QThread::currentThread());
            });
        };
        QScopedPointer<Tag> root(sampleTree());
        Tag* running = Tag::cloneWithOrigin(root.data());
        Tag* queued = Tag::cloneWithOrigin(root.data());
        watch(running, QStringLiteral("running"));
        watch(queued, QStringLiteral("queued"));
        watch(worker, QStringLiteral("worker"));
        // The worker takes both trees; this test never frees them.
        worker->request(QStringLiteral("first"), running);
        QVERIFY(QTest::qWaitFor([&] { return log.contains(QStringLiteral("LUA-looping")); }, 30000));
        // Queued while the first pass loops; it must never start.
        worker->request(QStringLiteral("second"), queued);
        worker->retire();

        QVERIFY(QTest::qWaitFor([&] {
            QMutexLocker lock(&mutex);
            return freedOn.size() == 3;
        }, 30000));
        // All three objects must be freed on one thread, and it must not be the test's thread.
        QThread* const workerThread = freedOn.value(QStringLiteral("worker"));
        QVERIFY(workerThread != QThread::currentThread());
        QCOMPARE(freedOn.value(QStringLiteral("running")), workerThread);
        QCOMPARE(freedOn.value(QStringLiteral("queued")), workerThread);
        QCOMPARE(log.count(QStringLiteral("LUA-looping")), 1); // the second pass never began
        // Delivers any finished signal still queued before checking that none came.
        QCoreApplication::processEvents();
        QCOMPARE(finished, 0);
        // Stopping by retire logs no error.
        QCOMPARE(log.count(QStringLiteral("ERROR-")), 0);
    }

    void retiredWorkerLetsTheProgramEnd()
    {
        writeExtension(QStringLiteral("endless"), styleModule("Print('looping') while true do end"));
        // Runs retireAndExit in another process, with this test's working folder as its only
        // argument.
        QScopedPointer<QProcess> child(vxltest::startChild(
            QStringLiteral("retireAndExit"), {settings()->value(QStringLiteral("paths/workingDir")).toString()}));
        // If the end of the child waited on a loop that never stops, the child would not finish in
        // time or would not exit normally.
        QVERIFY(child->waitForFinished(120000));
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->exitCode(), 0);
    }

    void builtInScriptThatFailsFailsEveryPass()
    {
        writeExtension(QStringLiteral("ok"), styleModule("Style:setLabel(root, 'ran')"));
        ExtensionsManager::instance()->loadExtensions();
        // Without a working directory the extensions folder is unknown and
        // the built-in script is not started.
        settings()->setValue(QStringLiteral("paths/workingDir"), QString());
        // The log is captured only from here, after the working directory is cleared.
        vxltest::LogCapture log;
        NBTStyleWorker worker{NBTFileContext()};
        QScopedPointer<Tag> root(sampleTree());
        // Two passes on one worker: each fails and styles nothing.
        for (int i = 0; i < 2; ++i) {
            const Pass pass = runPass(worker, root.data());
            QVERIFY(pass.finished);
            QVERIFY(!pass.status);
            QVERIFY(pass.map.isEmpty());
        }
        // The start failure is logged once for the worker, not once per pass.
        QCOMPARE(log.count(QStringLiteral("NBT Editor style extension script failed to start!")), 1);
    }
};

} // namespace tst_nbtstyles

// Entry point of the test program for this test class.
VXL_TEST_MAIN(tst_nbtstyles::TestNBTStyles)
#include "tst_nbtstyles.moc"
