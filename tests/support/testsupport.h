#pragma once

// Test support shared by every test executable.
//
// VXL_TEST_MAIN(TestClass) replaces QTEST_MAIN (as the entry of a runner
// program where the file is built into one: testmain.h). Before the application object
// exists it gives the process a private home: HOME and the XDG folders point
// into a temporary folder, so settings, the working directory and standard
// locations never touch the user's own. It also lets a test start copies of
// its own binary as child processes (see runChild / VXL_TEST_CHILD).

#include <QByteArray>
#include <QMutex>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>
#include <functional>

#include "testmain.h"

class QWidget;

namespace vxltest {

// The private home folder of this test process.
QString homeDir();

// A fresh empty folder below the private home (unique per call).
QString makeTempDir(const QString& hint = QStringLiteral("tmp"));

// Every entry below `folder`, hidden ones too, sorted: folders as "path/",
// files as "path=<their bytes as UTF-8>", paths relative to `folder`. Read
// with QFile, past any of the program's own reading helpers.
QStringList folderTree(const QString& folder);

// The python3 the oracles run with: Debian's own where it is installed,
// else whatever PATH finds first (a version manager's wrapper on PATH
// starts every oracle through a shell of its own, several times slower).
QString python3();

// The folder of real game files, or empty when it is absent.
// Use VXL_REQUIRE_TESTDATA to skip cleanly.
QString testDataDir();

// The "db" folder of the Bedrock world unpacked under `root` (the folder
// that holds its store's CURRENT file); empty when there is none.
QString findDbFolder(const QString& root);

// Writes bytes to a file, making its folders. Fails the test on error.
bool writeFile(const QString& path, const QByteArray& data);

// Runs python3 -c `script` with the arguments, feeding `input` to its
// standard input; its standard output, or empty (with a warning) when it
// could not run or failed. Tests use python3's own modules as oracles that
// are not our code.
QByteArray runPython(const char* script, const QStringList& args = {}, const QByteArray& input = {});

// The main.lua of a style extension with one sub-extension that runs
// `main` on the root (`self`, `root`, `context` in scope) and, when given,
// `recursion` on every tag (`current` too).
QByteArray styleExtensionSource(const QByteArray& main, const QByteArray& recursion = QByteArray());

// A stand-in for another process holding a lock on `path` until the
// returned process's standard input closes: a record lock (fcntl, as the
// game holds session.lock or db/LOCK) or, with `record` false, an flock (as
// another window holds a world). Null when it could not take the lock.
QProcess* holdLock(const QString& path, bool record = true);

// Makes a folder read-only for this process while it lives: by its mode,
// or, for root (whom modes do not stop), by the file system's immutable
// flag (chattr +i). reason() says why it could not be done; the test then
// skips.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    QString reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
    bool m_immutable = false;
};

// A file system of its own, `bytes` large (tmpfs), mounted at a fresh
// folder while it lives: a disk that is full, or read-only, for real.
// valid() is false where this process may not mount; the test then skips.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool valid() const { return m_mounted; }
    QString path() const { return m_path; }
    // Remounts it read-only (or writable again). False when that failed.
    bool setReadOnly(bool readOnly);

private:
    QString m_path;
    bool m_mounted = false;
};

// An exFAT file system in an image file (on a loop device), mounted
// through FUSE (exfat-fuse) at a fresh folder while it lives: a drive as
// console saves and many worlds are kept on, with no hard links and no
// modes, that numbers its files anew at every mount. valid() is false where
// FUSE, a loop device, mkfs.exfat or mount.exfat-fuse is missing or
// mounting is refused; the test then skips. It is unmounted and its loop
// device let go when it goes, whatever the test did.
class ExfatDisk
{
public:
    explicit ExfatDisk(qint64 bytes);
    ~ExfatDisk();
    ExfatDisk(const ExfatDisk&) = delete;
    ExfatDisk& operator=(const ExfatDisk&) = delete;

    bool valid() const { return m_mounted; }
    QString path() const { return m_path; }
    // Unmounts it and mounts it again, as a drive unplugged and plugged in
    // again. False when either failed.
    bool remount();

private:
    bool mount();
    bool unmount();

    QString m_image;
    QString m_device; // the loop device, while attached
    QString m_path;
    bool m_mounted = false;
};

// A btrfs file system in an image file, mounted through a loop device at a
// fresh folder while it lives, with a subvolume in it (path()): the default
// file system of several distributions, whose subvolumes the system's list
// of locks names by another device than stat() gives. valid() is false
// where mkfs.btrfs or a loop device is missing or mounting is refused;
// why() then says which, for the test's skip.
class BtrfsDisk
{
public:
    BtrfsDisk();
    ~BtrfsDisk();
    BtrfsDisk(const BtrfsDisk&) = delete;
    BtrfsDisk& operator=(const BtrfsDisk&) = delete;

    bool valid() const { return m_mounted && !m_path.isEmpty(); }
    QString why() const { return m_why; }
    // The subvolume.
    QString path() const { return m_path; }

private:
    QString m_image;
    QString m_mountPoint;
    QString m_path;
    QString m_why;
    bool m_mounted = false;
};

// folderTree(folder) as python3 reads the disk: an oracle for trees that
// our own code wrote.
QStringList pythonTree(const QString& folder);
// The same for files of any bytes: "path sha256-hex" and "folder/", sorted.
QStringList pythonDigests(const QString& folder);
// pythonTree(folder) through the links below it: each link as
// "<path> -> <its text>", then what it leads to below its name.
QStringList pythonTreeThroughLinks(const QString& folder);

// Captures Qt messages while it lives (they still reach the previous handler).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    QList<QtMsgType> types() const;
    bool contains(const QString& fragment) const;
    int count(const QString& fragment) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg);
};

// Turns the mouse wheel by `notches` (positive: away from the user) with
// the pointer at `pos` of `widget`, as the window system delivers it: to
// the widget under the pointer, and on to its parents while none takes it.
// Returns once delivered. REQUIRES: the widget's window is shown.
void turnWheel(QWidget* widget, const QPoint& pos, int notches);

// The tooltip that resting the pointer on the middle of `widget` shows, as
// the window system asks for it (to the widget, then its parents); empty
// when none shows. Hides it again before returning.
QString toolTipOf(QWidget* widget);

// Moves the real pointer over `pos` of `widget`, as a hand would, and waits
// until the widget knows it is under the pointer. The pointer first goes to
// another spot of the same window and the window is seen to receive that
// move: two moves the window system delivers together are folded into one,
// and a pointer already resting over `pos` (over a widget rebuilt under it,
// say) would then never enter the new widget. Returns whether the widget
// is under the pointer. REQUIRES: the widget's window is shown.
bool pointAt(QWidget* widget, const QPoint& pos);

// Child processes: a test registers named functions with VXL_TEST_CHILD; the
// parent starts "<own binary> --vxl-child <name> args..." through startChild.
// The names are shared by every test file of a runner program: a name taken
// twice stops the program at its start.
using ChildFunction = std::function<int(const QStringList& args)>;
bool registerChild(const char* name, ChildFunction fn);
// Like registerChild, for a child that builds widgets: it gets a QApplication
// set up as VXL_TEST_MAIN sets up the test's own (Qt::AA_Use96Dpi included).
bool registerGuiChild(const char* name, ChildFunction fn);
QProcess* startChild(const QString& name, const QStringList& args = {}, QObject* parent = nullptr);

// Runs of this test program's children as another user of the machine
// (possible for root only). The build folder may lie where that user cannot
// go, as in a clone in a home folder of mode 0700: the program, and every
// library it loads that the user cannot read, are copied into a fresh
// folder every user can read (removed with this object), and the children
// run from there.
class OtherUser
{
public:
    explicit OtherUser(const QString& name = QStringLiteral("nobody"));
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    // Why runs as the user are impossible here (not root, no such user, no
    // right to switch to them): a reason to skip; empty when they are not.
    QString unavailable() const { return m_unavailable; }
    // What went wrong in making or starting the copy: a failure; empty
    // when it started as the user.
    QString error() const { return m_error; }
    QString copyFolder() const { return m_folder; }

    // Starts "<the copy> --vxl-child <name> args..." as the user (and their
    // group, with no others), with `environment`, which learns where the
    // copied libraries are.
    QProcess* startChild(const QString& name, const QStringList& args, const QProcessEnvironment& environment,
                         QObject* parent = nullptr) const;

private:
    QString m_name;
    QString m_group;
    QString m_setpriv;
    QString m_folder;
    QString m_program;
    QString m_unavailable;
    QString m_error;
};

// Internal: called by VXL_TEST_MAIN.
void prepareEnvironment();
int runChildIfAsked(int argc, char** argv);

} // namespace vxltest

#define VXL_REQUIRE_TESTDATA(var)                                                        \
    const QString var = vxltest::testDataDir();                                          \
    if (var.isEmpty())                                                                   \
        QSKIP("shared test data folder is absent (set VXL_TESTDATA to run these)")

// QTRY_VERIFY and QTRY_COMPARE without a timeout wait up to 30 seconds
// instead of Qt's 5: the suite runs on loaded two-core machines, where a
// thread or a page's timer can be held back for seconds. A check that holds
// returns at once; only a failing one waits longer.
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), 30000)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), 30000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), expected, 30000)

#define VXL_TEST_CHILD_CAT2(a, b) a##b
#define VXL_TEST_CHILD_CAT(a, b) VXL_TEST_CHILD_CAT2(a, b)
// VXL_TEST_CHILD(name) { ... return exitCode; }  -- `args` holds the extra arguments.
#define VXL_TEST_CHILD(name)                                                             \
    static int VXL_TEST_CHILD_CAT(vxlChild_, name)(const QStringList& args);             \
    static const bool VXL_TEST_CHILD_CAT(vxlChildReg_, name) =                           \
        vxltest::registerChild(#name, &VXL_TEST_CHILD_CAT(vxlChild_, name));             \
    static int VXL_TEST_CHILD_CAT(vxlChild_, name)([[maybe_unused]] const QStringList& args)

// VXL_TEST_GUI_CHILD(name) { ... }  -- the same, with a QApplication.
#define VXL_TEST_GUI_CHILD(name)                                                         \
    static int VXL_TEST_CHILD_CAT(vxlChild_, name)(const QStringList& args);             \
    static const bool VXL_TEST_CHILD_CAT(vxlChildReg_, name) =                           \
        vxltest::registerGuiChild(#name, &VXL_TEST_CHILD_CAT(vxlChild_, name));          \
    static int VXL_TEST_CHILD_CAT(vxlChild_, name)([[maybe_unused]] const QStringList& args)

#define VXL_TEST_MAIN(TestObject)                                                        \
    VXL_TEST_ENTRY(TestObject)                                                           \
    {                                                                                    \
        vxltest::prepareEnvironment();                                                   \
        if (int rc = vxltest::runChildIfAsked(argc, argv); rc >= 0)                      \
            return rc;                                                                   \
        QApplication app(argc, argv);                                                    \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                         \
        QCoreApplication::setOrganizationName(QStringLiteral("Voxelry"));                \
        QCoreApplication::setApplicationName(QStringLiteral("Voxelry"));                 \
        QTEST_DISABLE_KEYPAD_NAVIGATION                                                  \
        TestObject tc;                                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                       \
        return QTest::qExec(&tc, argc, argv);                                            \
    }
