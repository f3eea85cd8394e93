#pragma once

// A Bedrock world's database damaged as a failing disk leaves it: one byte
// of the first record of its log flipped (behind the record's 7-byte
// header), by python3 rather than the program's own store.

#include "testsupport.h"

#include <QString>

namespace vxltest {

// Returns the damaged log's file name, or empty when `world`/db holds no log
// with records.
inline QString damageBedrockLog(const QString& world)
{
    return QString::fromUtf8(runPython("import os, sys\n"
                                       "db = os.path.join(sys.argv[1], 'db')\n"
                                       "name = [n for n in os.listdir(db) if n.endswith('.log') and "
                                       "os.path.getsize(os.path.join(db, n))][0]\n"
                                       "data = bytearray(open(os.path.join(db, name), 'rb').read())\n"
                                       "data[7 + 20] ^= 0x01\n"
                                       "open(os.path.join(db, name), 'wb').write(bytes(data))\n"
                                       "print(name)\n",
                                       {world}))
        .trimmed();
}

} // namespace vxltest
