// Writes the program's block database "database.nbt" from the open data
// tables fetched by scripts/setup.d/blockdata.sh, the Bedrock upgrade steps in
// third_party/blockdata/ and the hand tables beside this file:
//
//   vxl_blockdb --data <minecraft-data folder> --schema <upgrade step folder>
//               --mappings <biome and item table folder> --tables <hand table folder>
//               --out <database.nbt>
//
// The file is written with the program's own NBT writer, in the layout that
// LookupTable and the conversion tables read (conversion/lookuptable.h).
// Exit status 0 on success; otherwise a message on stderr and no file.

#include "blockdbgenerator.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    // The same sources must give the same file: hash order decides
    // between candidates in a few places.
    qSetGlobalQHashSeed(0);
    QCoreApplication app(argc, argv);
    QString data, schema, tables, mappings, out;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args.at(i);
        if (key == QLatin1String("--data"))
            data = args.at(i + 1);
        else if (key == QLatin1String("--schema"))
            schema = args.at(i + 1);
        else if (key == QLatin1String("--mappings"))
            mappings = args.at(i + 1);
        else if (key == QLatin1String("--tables"))
            tables = args.at(i + 1);
        else if (key == QLatin1String("--out"))
            out = args.at(i + 1);
    }
    QTextStream err(stderr);
    if (data.isEmpty() || schema.isEmpty() || tables.isEmpty() || mappings.isEmpty() || out.isEmpty()) {
        err << "usage: vxl_blockdb --data DIR --schema DIR --mappings DIR --tables DIR --out FILE\n";
        return 2;
    }
    BlockDbGenerator generator;
    QString error;
    if (!generator.run(data, schema, tables, mappings, out, &error)) {
        err << "vxl_blockdb: " << error << '\n';
        return 1;
    }
    QTextStream(stdout) << generator.summary() << '\n';
    return 0;
}
