#include "testsupport.h"
#include "quietnetwork.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolTip>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vxltest {

namespace {

std::unique_ptr<QTemporaryDir> s_home; // owned by the top test process; removed at exit
QString s_homePath;

QMap<QString, ChildFunction>& children()
{
    static QMap<QString, ChildFunction> map;
    return map;
}

QSet<QString>& guiChildren()
{
    static QSet<QString> names;
    return names;
}

QMutex s_logMutex;
QStringList s_logLines;
QList<QtMsgType> s_logTypes;
QtMessageHandler s_logPrevious = nullptr;
int s_logDepth = 0;

} // namespace

void prepareEnvironment()
{
    if (!s_homePath.isEmpty())
        return;
    // Child processes started by startChild share their parent's home.
    if (qEnvironmentVariableIsSet("VXL_TEST_HOME")) {
        s_homePath = qEnvironmentVariable("VXL_TEST_HOME");
        return;
    }
    s_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vxltest-XXXXXX"));
    s_homePath = s_home->path();
    const QString home = s_homePath;
    qputenv("VXL_TEST_HOME", home.toUtf8());
    const QByteArray h = home.toUtf8();
    qputenv("HOME", h);
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    qputenv("XDG_DATA_DIRS", h + "/.local/share-system");
    qputenv("XDG_CONFIG_DIRS", h + "/.config-system");
    QDir().mkpath(home + QStringLiteral("/.config"));
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    QDir().mkpath(home + QStringLiteral("/Desktop"));
    writeQuietNetworkSettings(home + QStringLiteral("/.config"));
    // The runtime folder must be private to the user for Qt to accept it.
    const QString runtime = home + QStringLiteral("/.runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
}

void writeQuietNetworkSettings(const QString& configHome)
{
    // Empty values, not missing keys: an unset key reads as a real host.
    QByteArray ini = "[network]\n";
    for (const char* key : kWebAddressKeys)
        ini += QByteArray(key).mid(int(std::strlen("network/"))) + "=\n";
    writeFile(configHome + QStringLiteral("/Voxelry/Voxelry.conf"), ini);
}

QString homeDir()
{
    prepareEnvironment();
    return s_homePath;
}

QString makeTempDir(const QString& hint)
{
    static int counter = 0;
    const QString path = homeDir() + QStringLiteral("/work/%1-%2").arg(hint).arg(++counter);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

QStringList folderTree(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString name = it.filePath().mid(folder.size() + 1);
        if (it.fileInfo().isDir()) {
            out << name + QLatin1Char('/');
            continue;
        }
        QFile file(it.filePath());
        out << name + QLatin1Char('=') + QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    out.sort();
    return out;
}

QString python3()
{
    static const QString exe = [] {
        const QString debian = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
        return debian.isEmpty() ? QStringLiteral("python3") : debian;
    }();
    return exe;
}

QString testDataDir()
{
    QString dir = qEnvironmentVariable("VXL_TESTDATA");
    if (dir.isEmpty())
        return {};
    QFileInfo info(dir);
    return info.isDir() ? info.absoluteFilePath() : QString();
}

QString findDbFolder(const QString& root)
{
    QDirIterator it(root, {QStringLiteral("CURRENT")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (QFileInfo(file).dir().dirName() == QLatin1String("db"))
            return QFileInfo(file).absolutePath();
    }
    return {};
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

QByteArray styleExtensionSource(const QByteArray& main, const QByteArray& recursion)
{
    QByteArray module = "return { { type = EXTENSION_TYPE.NBT_EDITOR_STYLE,\n"
                        "  main = function(self, root, context)\n" +
                        main + "\n  end,\n";
    if (!recursion.isEmpty())
        module += "  recursive = true,\n  recursion = function(self, root, current, context)\n" + recursion + "\n  end,\n";
    return module + "} }\n";
}

QProcess* holdLock(const QString& path, bool record)
{
    auto* holder = new QProcess;
    holder->start(vxltest::python3(),
                  {QStringLiteral("-c"),
                   record ? QStringLiteral("import fcntl, sys\nf = open(sys.argv[1], 'a+')\n"
                                           "fcntl.lockf(f, fcntl.LOCK_EX)\nprint('held', flush=True)\n"
                                           "sys.stdin.read()\n")
                          : QStringLiteral("import fcntl, os, sys\nfd = os.open(sys.argv[1], os.O_RDONLY)\n"
                                           "fcntl.flock(fd, fcntl.LOCK_EX)\nprint('held', flush=True)\n"
                                           "sys.stdin.read()\n"),
                   path});
    if (!holder->waitForReadyRead(30000) || holder->readLine().trimmed() != "held") {
        delete holder;
        return nullptr;
    }
    return holder;
}

QByteArray runPython(const char* script, const QStringList& args, const QByteArray& input)
{
    QProcess p;
    p.start(vxltest::python3(), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    if (!p.waitForStarted())
        return QByteArray();
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return QByteArray();
    }
    return p.readAllStandardOutput();
}

namespace {

// The tree below `folder` as python3 walks it: folders as "path/", files as
// "path=<bytes as UTF-8>" or, with `digests`, "path <sha256 hex>"; sorted.
QStringList pythonWalk(const QString& folder, bool digests)
{
    const QByteArray out = runPython(
        "import hashlib,os,sys\n"
        "root,digests=sys.argv[1],sys.argv[2]=='1'\n"
        "rows=[]\n"
        "for d,ds,fs in os.walk(root):\n"
        "    rows+=[os.path.relpath(os.path.join(d,x),root)+'/' for x in ds]\n"
        "    for f in fs:\n"
        "        p=os.path.join(d,f)\n"
        "        b=open(p,'rb').read()\n"
        "        rows.append(os.path.relpath(p,root)+(' '+hashlib.sha256(b).hexdigest() if digests\n"
        "                                            else '='+b.decode('utf-8','replace')))\n"
        "sys.stdout.buffer.write('\\n'.join(sorted(rows)).encode('utf-8'))\n",
        {folder, digests ? QStringLiteral("1") : QStringLiteral("0")});
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

QStringList pythonTree(const QString& folder)
{
    return pythonWalk(folder, false);
}

QStringList pythonDigests(const QString& folder)
{
    return pythonWalk(folder, true);
}

QStringList pythonTreeThroughLinks(const QString& folder)
{
    const QByteArray out = runPython(
        "import os,sys\n"
        "root=sys.argv[1]\n"
        "rows=[]\n"
        "for d,ds,fs in os.walk(root,followlinks=True):\n"
        "    for x in ds+fs:\n"
        "        p=os.path.join(d,x); r=os.path.relpath(p,root)\n"
        "        if os.path.islink(p): rows.append(r+' -> '+os.readlink(p))\n"
        "        rows.append(r+'/' if x in ds else r+'='+open(p,'rb').read().decode('utf-8','replace'))\n"
        "sys.stdout.buffer.write('\\n'.join(sorted(rows)).encode('utf-8'))\n",
        {folder});
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

ReadOnlyFolder::ReadOnlyFolder(const QString& folder) : m_path(folder), m_immutable(::geteuid() == 0)
{
    if (!m_immutable) {
        if (::chmod(QFile::encodeName(m_path).constData(), 0555) != 0)
            m_reason = QStringLiteral("its mode could not be set");
        return;
    }
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path});
    if (!chattr.waitForFinished(30000) || chattr.exitStatus() != QProcess::NormalExit || chattr.exitCode() != 0)
        m_reason = QStringLiteral("running as root, where modes do not stop a change, and the file system here "
                                  "takes no immutable flag (chattr +i)");
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (!m_immutable)
        ::chmod(QFile::encodeName(m_path).constData(), 0755);
    else if (m_reason.isEmpty())
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
}

SmallDisk::SmallDisk(qint64 bytes) : m_path(makeTempDir(QStringLiteral("disk")))
{
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=%1").arg(bytes), QStringLiteral("tmpfs"), m_path});
    m_mounted = mount.waitForFinished(30000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_path});
}

bool SmallDisk::setReadOnly(bool readOnly)
{
    return m_mounted
           && QProcess::execute(QStringLiteral("mount"),
                                {QStringLiteral("-o"), readOnly ? QStringLiteral("remount,ro") : QStringLiteral("remount,rw"),
                                 m_path})
                  == 0;
}

namespace {

// `name` on the search path or in the system's own folders; empty when absent.
QString findTool(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

// Runs a tool to its end (30 s at most), its output dropped: whether it
// ended well.
bool runTool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, args);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Whether `path` is a mount point of this process's view of the system.
bool isMountPoint(const QString& path)
{
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    const QByteArray point = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields.at(4) == point)
            return true;
    }
    return false;
}

} // namespace

ExfatDisk::ExfatDisk(qint64 bytes)
    : m_image(makeTempDir(QStringLiteral("exfatimage")) + QStringLiteral("/disk.img"))
    , m_path(makeTempDir(QStringLiteral("exfat")))
{
    QFile fuse(QStringLiteral("/dev/fuse"));
    const QString losetup = findTool(QStringLiteral("losetup"));
    const QString mkfs = findTool(QStringLiteral("mkfs.exfat"));
    if (!fuse.open(QIODevice::ReadWrite) || losetup.isEmpty() || mkfs.isEmpty()
        || findTool(QStringLiteral("mount.exfat-fuse")).isEmpty() || findTool(QStringLiteral("fusermount")).isEmpty())
        return;
    fuse.close();
    QFile image(m_image);
    if (!image.open(QIODevice::WriteOnly) || !image.resize(bytes))
        return;
    image.close();
    if (!runTool(mkfs, {m_image}))
        return;
    // The FUSE driver run by root wants a block device.
    QProcess attach;
    attach.start(losetup, {QStringLiteral("--find"), QStringLiteral("--show"), m_image});
    if (!attach.waitForFinished(30000) || attach.exitStatus() != QProcess::NormalExit || attach.exitCode() != 0)
        return;
    m_device = QString::fromLocal8Bit(attach.readAllStandardOutput()).trimmed();
    if (!m_device.isEmpty())
        mount();
}

ExfatDisk::~ExfatDisk()
{
    if (m_mounted)
        unmount();
    if (!m_device.isEmpty())
        runTool(findTool(QStringLiteral("losetup")), {QStringLiteral("--detach"), m_device});
}

bool ExfatDisk::mount()
{
    m_mounted = runTool(findTool(QStringLiteral("mount.exfat-fuse")), {m_device, m_path}) && isMountPoint(m_path);
    return m_mounted;
}

bool ExfatDisk::unmount()
{
    const QString fusermount = findTool(QStringLiteral("fusermount"));
    // Lazily when something still holds a file open there: it goes once
    // that is closed.
    const bool done = runTool(fusermount, {QStringLiteral("-u"), m_path})
                      || runTool(fusermount, {QStringLiteral("-u"), QStringLiteral("-z"), m_path});
    m_mounted = !done && isMountPoint(m_path);
    return done;
}

bool ExfatDisk::remount()
{
    return m_mounted && unmount() && mount();
}

BtrfsDisk::BtrfsDisk()
    : m_image(makeTempDir(QStringLiteral("btrfsimage")) + QStringLiteral("/disk.img"))
    , m_mountPoint(makeTempDir(QStringLiteral("btrfs")))
{
    const QString mkfs = findTool(QStringLiteral("mkfs.btrfs"));
    const QString btrfs = findTool(QStringLiteral("btrfs"));
    if (mkfs.isEmpty() || btrfs.isEmpty()) {
        m_why = QStringLiteral("mkfs.btrfs is not installed (btrfs-progs)");
        return;
    }
    QFile image(m_image);
    // The smallest file system mkfs.btrfs makes is about 110 MB.
    if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(128) << 20)) {
        m_why = QStringLiteral("the image file could not be made");
        return;
    }
    image.close();
    if (!runTool(mkfs, {QStringLiteral("-q"), m_image})) {
        m_why = QStringLiteral("mkfs.btrfs failed");
        return;
    }
    m_mounted = runTool(findTool(QStringLiteral("mount")), {QStringLiteral("-o"), QStringLiteral("loop"), m_image,
                                                           m_mountPoint})
                && isMountPoint(m_mountPoint);
    if (!m_mounted) {
        m_why = QStringLiteral("mounting a loop device is not allowed here");
        return;
    }
    const QString subvolume = m_mountPoint + QStringLiteral("/subvolume");
    if (runTool(btrfs, {QStringLiteral("subvolume"), QStringLiteral("create"), subvolume}))
        m_path = subvolume;
    else
        m_why = QStringLiteral("no subvolume could be made");
}

BtrfsDisk::~BtrfsDisk()
{
    if (!m_mounted)
        return;
    const QString umount = findTool(QStringLiteral("umount"));
    // Lazily when something still holds a file open there; the loop device
    // goes with the mount.
    if (!runTool(umount, {m_mountPoint}))
        runTool(umount, {QStringLiteral("-l"), m_mountPoint});
}

LogCapture::LogCapture()
{
    QMutexLocker lock(&s_logMutex);
    if (s_logDepth++ == 0)
        s_logPrevious = qInstallMessageHandler(&LogCapture::handler);
    s_logLines.clear();
    s_logTypes.clear();
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&s_logMutex);
    if (--s_logDepth == 0) {
        qInstallMessageHandler(s_logPrevious);
        s_logPrevious = nullptr;
    }
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    QtMessageHandler previous;
    {
        QMutexLocker lock(&s_logMutex);
        s_logLines << msg;
        s_logTypes << type;
        previous = s_logPrevious;
    }
    if (previous)
        previous(type, ctx, msg);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&s_logMutex);
    return s_logLines;
}

QList<QtMsgType> LogCapture::types() const
{
    QMutexLocker lock(&s_logMutex);
    return s_logTypes;
}

bool LogCapture::contains(const QString& fragment) const
{
    return count(fragment) > 0;
}

int LogCapture::count(const QString& fragment) const
{
    QMutexLocker lock(&s_logMutex);
    int n = 0;
    for (const QString& l : s_logLines)
        n += l.contains(fragment) ? 1 : 0;
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&s_logMutex);
    s_logLines.clear();
    s_logTypes.clear();
}

namespace {

// The first child an OtherUser starts: that the copy loads and runs.
[[maybe_unused]] const bool s_startsRegistered = registerChild("vxlStarts", [](const QStringList&) {
    std::fputs("started\n", stdout);
    return 0;
});

// The shared libraries `program` loads as the dynamic loader finds them,
// by the name it looked for: name -> path. Empty when it could not tell.
QMap<QString, QString> loadedLibraries(const QString& program)
{
    QProcess trace;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    trace.setProcessEnvironment(environment);
    trace.start(program, QStringList());
    QMap<QString, QString> found;
    if (!trace.waitForFinished(60000) || trace.exitStatus() != QProcess::NormalExit || trace.exitCode() != 0)
        return found;
    static const QRegularExpression line(QStringLiteral("^\\s*(\\S+) => (/\\S+) \\(0x"));
    for (const QString& text : QString::fromLocal8Bit(trace.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            found.insert(match.captured(1), match.captured(2));
    }
    return found;
}

// A fresh folder of mode 0755 in a temporary folder every user may enter,
// on a file system that runs programs; empty when none could be made.
QString readableFolder()
{
    for (const char* base : {"/tmp", "/var/tmp", "/dev/shm"}) {
        QByteArray path = QByteArray(base) + "/vxl-otheruser-XXXXXX";
        if (!::mkdtemp(path.data()))
            continue;
        struct statvfs disk {};
        if (::chmod(path.constData(), 0755) == 0 && ::statvfs(path.constData(), &disk) == 0
            && !(disk.f_flag & ST_NOEXEC))
            return QFile::decodeName(path);
        QDir(QFile::decodeName(path)).removeRecursively();
    }
    return QString();
}

} // namespace

OtherUser::OtherUser(const QString& name) : m_name(name)
{
    if (::geteuid() != 0) {
        m_unavailable = QStringLiteral("needs root to run a program as another user");
        return;
    }
    const struct passwd* user = ::getpwnam(QFile::encodeName(name).constData());
    if (!user) {
        m_unavailable = QStringLiteral("this machine has no user '%1'").arg(name);
        return;
    }
    m_group = QString::number(user->pw_gid);
    m_setpriv = findTool(QStringLiteral("setpriv"));
    if (m_setpriv.isEmpty()) {
        m_unavailable = QStringLiteral("setpriv (util-linux), which runs a program as another user, is missing");
        return;
    }

    // What the user cannot read of the program and its libraries, as they
    // see it; this also tells whether this process may become them.
    const QString program = QCoreApplication::applicationFilePath();
    const QMap<QString, QString> libraries = loadedLibraries(program);
    if (libraries.isEmpty()) {
        m_error = QStringLiteral("the libraries that %1 loads could not be listed").arg(program);
        return;
    }
    QProcess probe;
    probe.start(m_setpriv, QStringList {QStringLiteral("--reuid=") + m_name, QStringLiteral("--regid=") + m_group,
                                        QStringLiteral("--clear-groups"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                        QStringLiteral("for f; do [ -r \"$f\" ] || echo \"$f\"; done"),
                                        QStringLiteral("sh")}
                               + libraries.values());
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        m_unavailable = QStringLiteral("this process may not run programs as %1: %2")
                            .arg(name, QString::fromLocal8Bit(probe.readAllStandardError()).trimmed());
        return;
    }
    const QStringList unreadable = QString::fromLocal8Bit(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    m_folder = readableFolder();
    if (m_folder.isEmpty()) {
        m_error = QStringLiteral("no folder every user may read could be made in /tmp, /var/tmp or /dev/shm");
        return;
    }
    const auto copy = [this](const QString& from, const QString& to) {
        if (QFile::copy(from, to)
            && QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                             | QFileDevice::ExeOther))
            return true;
        m_error = QStringLiteral("%1 could not be copied to %2").arg(from, to);
        return false;
    };
    m_program = m_folder + QLatin1Char('/') + QFileInfo(program).fileName();
    if (!copy(program, m_program))
        return;
    for (auto it = libraries.cbegin(); it != libraries.cend(); ++it) {
        if (unreadable.contains(it.value()) && !copy(it.value(), m_folder + QLatin1Char('/') + it.key()))
            return;
    }

    std::unique_ptr<QProcess> started(startChild(QStringLiteral("vxlStarts"), QStringList(),
                                                 QProcessEnvironment::systemEnvironment()));
    if (!started->waitForFinished(60000) || started->exitStatus() != QProcess::NormalExit
        || started->exitCode() != 0 || started->readAllStandardOutput().trimmed() != "started")
        m_error = QStringLiteral("the copy %1 did not start as %2 (exit code %3): %4")
                      .arg(m_program, name)
                      .arg(started->exitCode())
                      .arg(QString::fromLocal8Bit(started->readAllStandardError()).trimmed());
}

OtherUser::~OtherUser()
{
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

QProcess* OtherUser::startChild(const QString& name, const QStringList& args, const QProcessEnvironment& environment,
                                QObject* parent) const
{
    QProcessEnvironment withLibraries = environment;
    const QString paths = withLibraries.value(QStringLiteral("LD_LIBRARY_PATH"));
    withLibraries.insert(QStringLiteral("LD_LIBRARY_PATH"), paths.isEmpty() ? m_folder : m_folder + QLatin1Char(':') + paths);
    auto* process = new QProcess(parent);
    process->setProcessEnvironment(withLibraries);
    process->start(m_setpriv, QStringList {QStringLiteral("--reuid=") + m_name, QStringLiteral("--regid=") + m_group,
                                           QStringLiteral("--clear-groups"), m_program, QStringLiteral("--vxl-child"), name}
                                  + args);
    return process;
}

bool registerChild(const char* name, ChildFunction fn)
{
    const QString key = QString::fromLatin1(name);
    if (children().contains(key)) {
        std::fprintf(stderr, "two child functions named %s in one test program\n", name);
        std::abort();
    }
    children().insert(key, std::move(fn));
    return true;
}

bool registerGuiChild(const char* name, ChildFunction fn)
{
    guiChildren().insert(QString::fromLatin1(name));
    return registerChild(name, std::move(fn));
}

QProcess* startChild(const QString& name, const QStringList& args, QObject* parent)
{
    auto* p = new QProcess(parent);
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--vxl-child"), name} + args);
    return p;
}

int runChildIfAsked(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--vxl-child") != 0)
        return -1;
    const QString name = QString::fromLocal8Bit(argv[2]);
    QStringList args;
    for (int i = 3; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    auto it = children().find(name);
    if (it == children().end())
        return 120;
    std::unique_ptr<QCoreApplication> app;
    if (guiChildren().contains(name)) {
        app = std::make_unique<QApplication>(argc, argv);
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Voxelry"));
    QCoreApplication::setApplicationName(QStringLiteral("Voxelry"));
    return it.value()(args);
}

void turnWheel(QWidget* widget, const QPoint& pos, int notches)
{
    QWidget* window = widget->window();
    QWindow* handle = window->windowHandle();
    if (!handle)
        return;
    const QPoint local = widget->mapTo(window, pos);
    QWindowSystemInterface::handleWheelEvent(handle, QPointF(local), QPointF(window->mapToGlobal(local)), QPoint(),
                                             QPoint(0, 120 * notches));
    QWindowSystemInterface::flushWindowSystemEvents();
}

QString toolTipOf(QWidget* widget)
{
    // A hidden tip fades out: one still showing would be taken for the answer.
    QToolTip::hideText();
    QTest::qWaitFor([] { return !QToolTip::isVisible(); });
    const QPoint centre = widget->rect().center();
    QHelpEvent hover(QEvent::ToolTip, centre, widget->mapToGlobal(centre));
    QApplication::sendEvent(widget, &hover);
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return text;
}

namespace {

// Records where the pointer was at the last mouse move a window received.
class PointerWatch : public QObject {
public:
    explicit PointerWatch(QWindow* window) : window(window) { window->installEventFilter(this); }
    ~PointerWatch() override
    {
        if (window)
            window->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove)
            last = static_cast<QMouseEvent*>(event)->globalPos();
        return false;
    }
    QPointer<QWindow> window;
    QPoint last{-1, -1};
};

} // namespace

bool pointAt(QWidget* widget, const QPoint& pos)
{
    QWidget* window = widget->window();
    QWindow* handle = window->windowHandle();
    if (!handle)
        return false;
    PointerWatch watch(handle);
    const QPoint target = widget->mapToGlobal(pos);
    for (int attempt = 0; attempt < 3; ++attempt) {
        QPoint away = window->mapToGlobal(QPoint(2 + attempt, 2));
        if (away == target || away == QCursor::pos())
            away += QPoint(0, 3);
        QCursor::setPos(away);
        if (!QTest::qWaitFor([&] { return watch.last == away; }, 5000))
            continue;
        QCursor::setPos(target);
        if (QTest::qWaitFor([&] { return widget->underMouse(); }, 5000))
            return true;
    }
    return widget->underMouse();
}

} // namespace vxltest
