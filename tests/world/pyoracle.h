#pragma once

// Runs a few lines of python3 as an independent oracle for file formats
// (zlib, zip). Debian's own python3 is preferred to whatever PATH finds first.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include "testsupport.h"

namespace pyoracle {

inline QString python3()
{
    return vxltest::python3();
}

struct Result
{
    bool ok = false; // started, finished in time, exit code 0
    QByteArray out;
    QByteArray err;
};

inline Result run(const char* script, const QStringList& args, int timeoutMs = 120000)
{
    Result r;
    const QString exe = python3();
    if (exe.isEmpty()) {
        r.err = "python3 not found";
        return r;
    }
    QProcess proc;
    proc.start(exe, QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    if (!proc.waitForFinished(timeoutMs)) {
        proc.kill();
        proc.waitForFinished();
        r.err = "python3 did not finish: " + proc.readAllStandardError();
        return r;
    }
    r.out = proc.readAllStandardOutput();
    r.err = proc.readAllStandardError();
    r.ok = proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
    return r;
}

// Runs the oracle in the file `path` as its main module with `args`.
inline Result runFile(const QString& path, const QStringList& args, int timeoutMs = 120000)
{
    return run("import runpy, sys\n"
               "sys.argv = sys.argv[1:]\n"
               "runpy.run_path(sys.argv[0], run_name='__main__')\n",
               QStringList{path} + args, timeoutMs);
}

} // namespace pyoracle
