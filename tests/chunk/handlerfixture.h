#pragma once

// A small conversion world for the chunk-format handler and pipeline tests:
// a private working directory holding a hand-made block database and a
// converter script, the database loaded, and ready target sets for any
// output version.
//
// Usage (in a test's initTestCase, or per test):
//
//     HandlerFixture fx;                      // working dir, database, main.lua
//     QVERIFY(fx.ok());
//     ConversionTableSet* t = fx.targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
//     ChunkConverter conv(input, t, options, false);
//     std::unique_ptr<LuaScriptHost> host = fx.host(t);
//     conv.setContext(host.get());
//
// Linking: the fixture needs vxl_conversion; host() also needs
// vxl_scripting. A tst_*.cpp of tests/chunk is registered by the folder's
// vxl_add_tests with vxl_chunk and vxl_world only; add the libraries after
// it with `target_link_libraries(chunk_<name> PRIVATE vxl_scripting)`.
//
// The database (every record at version 0 unless said otherwise, so that any
// input version finds it; Java records below 1451 are numeric, the way the
// old formats store blocks):
//
//   name          Java (<1451 / >=1451)            Bedrock        console  notes
//   air           0 / air                          air            0
//   stone         1:0 / stone                      stone          1:0      solid, opaque
//   dirt          3:0 / dirt                       dirt           3:0      solid, opaque
//   water         9 / water level=0                water          9        liquid, diffuses sky light by 2, tint water
//   flowing_water 8 / -                            flowing_water  8        liquid (for scheduled ticks);
//                                                  (3_liquid_depth=1)      Bedrock states typed as the
//                                                                          chunk class spells them
//   chest         54 / chest facing=north          chest          54       tile entity "chest"
//   bedrock       7:0 / bedrock                    7 (v0), bedrock (v1)  7:0  solid, opaque
//   grass_block   2 / grass_block snowy=false      grass          2        solid, opaque, tint grass
//   kelp          - / kelp                         kelp           -        always waterlogged (tags bit 60)
//   oak_stairs    53:2 / oak_stairs facing=north,half=bottom   oak_stairs   53:2   tags "stairs,stairs_shape"
//   glowstone     89 / glowstone                   glowstone      89       emits light 15
//
// "stairs_shape" is a neighbour rule for the Java and Bedrock outputs:
// default "shape=straight"; "shape=inner_left" when the north neighbour and
// the west neighbour are stairs ("N>W"); "shape=outer_left" when the south
// neighbour is not stairs ("!S"). Console outputs have no modifier.
//
// Biomes: plains (Java 1 / "plains" from 2844, Bedrock and console 1, the
// default tints) and badlands (Java 37 / "badlands" from 2844, Bedrock and
// console 37, grass tint #ff0000).
//
// The script (mainLua()): "ConvertChunk" hands the compound back as it came,
// with STRING "id" added to every tile entity that carries
// "VXL_QueuedTileEntity" (its value); "ConvertLevel" adds INT
// "VXL_VersionOut" = context.versionOut to the level compound and returns it.
//
// Ownership: the fixture owns the target sets it hands out (valid while it
// lives); hosts belong to the caller and to the calling thread. The block
// database is the process-wide one: a second fixture reloads it.
//
// Target sets are built once per input edition and output descriptors and
// handed out again on later calls (they are read-only once built; a set of
// the program's own database takes over a second and a great deal of memory
// to build). A reload of the database (BlockDatabase::loadGeneration() moves
// on) ends that: later calls build new sets from the new tree. The sets of
// the old tree are kept, unused, until the fixture ends, as before.

#include "../conversion/dbfixture.h"

#include "chunk/blockstate.h"
#include "chunk/versioninfo.h"
#include "conversion/blockdatabase.h"
#include "conversion/conversiontableset.h"
#include "scripting/convertercontext.h"
#include "services/appsettings.h"
#include "testsupport.h"

#include <QDataStream>
#include <QDir>
#include <QHash>

#include <memory>
#include <vector>

class HandlerFixture
{
public:
    // Sets "paths/workingDir" to a new private folder, installs database()
    // and `mainSource` there and loads the database.
    explicit HandlerFixture(const QByteArray& mainSource = mainLua())
    {
        workingDir = vxltest::makeTempDir(QStringLiteral("handlers"));
        AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), workingDir);
        scriptsDir = workingDir + QStringLiteral("/CONVERTER/scripts");
        m_ok = !workingDir.isEmpty() && QDir().mkpath(scriptsDir)
            && dbfixture::install(workingDir, nbtbuild::encode(database())) && writeMainLua(mainSource);
        BlockDatabase::instance()->load();
        m_ok = m_ok && BlockDatabase::instance()->root;
    }

    HandlerFixture(const HandlerFixture&) = delete;
    HandlerFixture& operator=(const HandlerFixture&) = delete;

    // Whether the folder, the database and the script were all set up.
    bool ok() const { return m_ok; }

    // Replaces main.lua (hosts made afterwards run the new one); an empty
    // source removes it, so that hosts start without a runtime.
    bool writeMainLua(const QByteArray& source)
    {
        const QString path = scriptsDir + QStringLiteral("/main.lua");
        if (source.isEmpty())
            return !QFile::exists(path) || QFile::remove(path);
        return vxltest::writeFile(path, source);
    }

    // The targets of a conversion from input edition `inputEdition` to the
    // output edition and version number, as the converter builds them: a
    // Java output from 2844 on gets Java 1.17.1 (2730) as second descriptor,
    // a Bedrock output from 18000002 on gets 1.17.41.1 (17041001); other
    // outputs (consoles, the render target: EDITION_RENDER, 0) have one.
    ConversionTableSet* targets(int inputEdition, int outputEdition, int outputVersion)
    {
        const VersionInfo out = versionInfoFromNumber(outputEdition, outputVersion);
        if (outputEdition == EDITION_JAVA && outputVersion >= 2844)
            return targets(inputEdition, out, versionInfoFromNumber(EDITION_JAVA, 2730));
        if (outputEdition == EDITION_BEDROCK && outputVersion >= 18000002)
            return targets(inputEdition, out, versionInfoFromNumber(EDITION_BEDROCK, 17041001));
        return targets(inputEdition, out, VersionInfo(), false);
    }

    // The same with explicit descriptors; `alternate` is added when
    // `withAlternate` is set. The same arguments give the same set until the
    // database is reloaded.
    ConversionTableSet* targets(int inputEdition, const VersionInfo& output, const VersionInfo& alternate,
                                bool withAlternate = true)
    {
        const quint64 generation = BlockDatabase::instance()->loadGeneration();
        if (generation != m_generation) {
            m_cache.clear();
            m_generation = generation;
        }
        const QByteArray key = cacheKey(inputEdition, output, withAlternate ? &alternate : nullptr);
        if (ConversionTableSet* cached = m_cache.value(key))
            return cached;
        auto set = std::make_unique<ConversionTableSet>();
        set->addVersion(inputEdition, output);
        if (withAlternate)
            set->addVersion(inputEdition, alternate);
        m_sets.push_back(std::move(set));
        m_cache.insert(key, m_sets.back().get());
        return m_sets.back().get();
    }

    // A started script host whose "ConversionTable" reads `tables`. Owned by
    // the caller, used on the calling thread only. Its luaRuntime() is null
    // when main.lua is missing or failed to run.
    std::unique_ptr<LuaScriptHost> host(ConversionTargets* tables = nullptr) const
    {
        return std::unique_ptr<LuaScriptHost>(ConverterContext::createStarted(tables, nullptr));
    }

    // Input blocks as the chunk classes make them. `cacheKey` must differ
    // between different blocks of one conversion: the output handlers cache
    // their conversions by it. `version` -1 matches records of any version.
    static BlockState nameStates(const QByteArray& name, const QByteArray& states, qint32 cacheKey,
                                 qint32 version = -1)
    {
        BlockState b = BlockState::fromNameStates(name, states);
        b.cacheKey = cacheKey;
        b.version = version;
        return b;
    }
    static BlockState nameData(const QByteArray& name, quint8 data, qint32 cacheKey, qint32 version = -1)
    {
        BlockState b = BlockState::fromName(name, data);
        b.cacheKey = cacheKey;
        b.version = version;
        return b;
    }
    static BlockState idData(quint16 id, quint8 data, qint32 cacheKey, qint32 version = -1)
    {
        BlockState b(id, data);
        b.cacheKey = cacheKey;
        b.version = version;
        return b;
    }

    // The database file's tree (see above).
    static nbtbuild::Node database()
    {
        using namespace nbtbuild;
        using dbfixture::E;
        // Java: the numeric record below 1451, the named one from 1451.
        const auto java = [](const QByteArray& numeric, const QByteArray& numericMeta, const QByteArray& named,
                             const QByteArray& namedMeta) {
            QVector<Node> records;
            if (!numeric.isEmpty())
                records << V("0", numeric, numericMeta.isEmpty() ? QVector<Node>{} : QVector<Node>{S("meta", numericMeta)});
            if (!named.isEmpty())
                records << V("1451", named, namedMeta.isEmpty() ? QVector<Node>{} : QVector<Node>{S("meta", namedMeta)});
            return C("j", records);
        };
        const auto one = [](const char* edition, const QByteArray& id, const QByteArray& meta = QByteArray()) {
            return C(edition, {V("0", id, meta.isEmpty() ? QVector<Node>{} : QVector<Node>{S("meta", meta)})});
        };
        const auto stairsRule = [](const char* edition) {
            return C(edition, {C("stairs_shape", {C("0", {C("meta", {S("default", "shape=straight"),
                                                                     C("shape=inner_left", {S("N>W", "stairs>stairs")}),
                                                                     C("shape=outer_left", {S("!S", "stairs")})})})})});
        };
        const Node blocks = C("blocks", {
            C("_tagModifiers", {stairsRule("j"), stairsRule("b"), C("c", {})}),
            C("air", {E({java("0", "", "air", ""), one("b", "air"), one("c", "0")})}),
            C("stone", {E({S("tags", "solid"), S("opaque", "all"), B("solid", 1), java("1", "0", "stone", ""),
                           one("b", "stone"), one("c", "1", "0")})}),
            C("dirt", {E({B("solid", 1), S("opaque", "all"), java("3", "0", "dirt", ""), one("b", "dirt"),
                          one("c", "3", "0")})}),
            C("water", {E({S("tint", "water"), B("liquid", 1), S("opaque", "none"), B("skyLightDiffuse", 2),
                           java("9", "", "water", "level=0"), one("b", "water"), one("c", "9")})}),
            C("flowing_water", {E({S("tint", "water"), B("liquid", 1), S("opaque", "none"), B("skyLightDiffuse", 2),
                                   java("8", "", "", ""), one("b", "flowing_water", "3_liquid_depth=1"),
                                   one("c", "8")})}),
            C("chest", {E({S("tileEntity", "chest"), S("opaque", "none"), java("54", "", "chest", "facing=north"),
                           one("b", "chest"), one("c", "54")})}),
            C("bedrock", {E({B("solid", 1), S("opaque", "all"), java("7", "0", "bedrock", ""),
                             C("b", {V("0", "7"), V("1", "bedrock")}), one("c", "7", "0")})}),
            C("grass_block", {E({S("tint", "grass"), B("solid", 1), S("opaque", "all"),
                                 java("2", "", "grass_block", "snowy=false"), one("b", "grass"), one("c", "2")})}),
            C("kelp", {E({B("defaultWaterlogged", 1), S("opaque", "none"), java("", "", "kelp", ""),
                          one("b", "kelp")})}),
            C("oak_stairs", {E({S("tags", "stairs,stairs_shape"), S("opaque", "none"),
                                java("53", "2", "oak_stairs", "facing=north,half=bottom"), one("b", "oak_stairs"),
                                one("c", "53", "2")})}),
            C("glowstone", {E({B("luminance", 15), S("opaque", "all"), java("89", "", "glowstone", ""),
                               one("b", "glowstone"), one("c", "89")})}),
        });
        const Node biomes = C("biomes", {
            C("plains", {E({S("grassTint", "#91BD59"), S("foliageTint", "#77AB2F"), S("waterTint", "#3F76E4"),
                            C("j", {V("0", "1"), V("2844", "plains")}), one("b", "1"), one("c", "1")})}),
            C("badlands", {E({S("grassTint", "#ff0000"), C("j", {V("0", "37"), V("2844", "badlands")}),
                              one("b", "37"), one("c", "37")})}),
        });
        return C("", {C("data", {blocks, biomes})});
    }

    // The converter script (see above).
    static QByteArray mainLua()
    {
        return QByteArrayLiteral(
            "-- Hands the entity lists back; queued tile entities get their id.\n"
            "function ConvertChunk(compound, context)\n"
            "  for i = 0, compound.childCount - 1 do\n"
            "    local list = compound:child(i)\n"
            "    if list.name == 'TileEntities' then\n"
            "      for j = 0, list.childCount - 1 do\n"
            "        local te = list:child(j)\n"
            "        for k = 0, te.childCount - 1 do\n"
            "          local c = te:child(k)\n"
            "          if c.name == 'VXL_QueuedTileEntity' then\n"
            "            te:addChild(TagString.new('id', c.value))\n"
            "            break\n"
            "          end\n"
            "        end\n"
            "      end\n"
            "    end\n"
            "  end\n"
            "  return compound\n"
            "end\n"
            "\n"
            "function ConvertLevel(context, root)\n"
            "  root:addChild(TagInt.new('VXL_VersionOut', context.versionOut))\n"
            "  return root\n"
            "end\n");
    }

    QString workingDir;
    QString scriptsDir;

private:
    // Every field of the descriptors, so that two descriptors that differ
    // in any of them never share a set.
    static QByteArray cacheKey(int inputEdition, const VersionInfo& output, const VersionInfo* alternate)
    {
        QByteArray key;
        QDataStream out(&key, QIODevice::WriteOnly);
        out << qint32(inputEdition);
        for (const VersionInfo* v : {&output, alternate}) {
            if (!v) {
                out << quint8(0);
                continue;
            }
            out << quint8(1) << v->edition << v->formatId << v->blockFormat << v->biomeFormat << v->heightMapFormat
                << v->statusFormat << v->lightFormat << v->hasLiquidTicks << v->minY << v->version << v->chunkVersion
                << v->subChunkVersion << v->blockStateVersion << v->blendingDataVersion << v->paddedLongArrays
                << v->hasActorsVersion << v->actorsVersion;
        }
        return key;
    }

    bool m_ok = false;
    std::vector<std::unique_ptr<ConversionTableSet>> m_sets; // every set handed out, old trees' included
    QHash<QByteArray, ConversionTableSet*> m_cache;          // sets of the current tree, by cacheKey()
    quint64 m_generation = 0;                                // the database load m_cache was built from
};
