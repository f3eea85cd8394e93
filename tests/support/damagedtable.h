#pragma once

// A Bedrock world's database with a table block damaged as a failing disk
// leaves it: 20,000 bytes of random data written over a table file at a
// quarter of its length, by python3 rather than the program's own store.
// The table's footer and index stay whole, so the world opens as an intact
// one does; the store finds the damage only when a read meets it.

#include "testsupport.h"

#include <QString>

namespace vxltest {

// Damages `table` (a file name in `world`/db). Returns the last 8 bytes of
// the table in hex (its footer's magic number, "57fb808b247547db" when the
// footer is whole), or empty when the file is not there.
inline QString damageBedrockTable(const QString& world, const QString& table)
{
    return QString::fromUtf8(runPython("import os, random, sys\n"
                                       "p = os.path.join(sys.argv[1], 'db', sys.argv[2])\n"
                                       "d = bytearray(open(p, 'rb').read())\n"
                                       "q = len(d) // 4\n"
                                       "d[q:q + 20000] = random.Random(131).randbytes(20000)\n"
                                       "open(p, 'wb').write(bytes(d))\n"
                                       "print(d[-8:].hex())\n",
                                       {world, table}))
        .trimmed();
}

} // namespace vxltest
