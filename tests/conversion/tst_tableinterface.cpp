#include "chunk/blockstate.h"
#include "chunk/chunkinternal.h"
#include "chunk/conversiontableinterface.h"
#include "chunk/relight.h"
#include "conversion/biomeconversiontable.h"
#include "conversion/blockconversiontable.h"
#include "conversion/conversiontableset.h"
#include "nbtbuild.h"
#include "testsupport.h"

#include <memory>

using namespace nbtbuild;

namespace {

// An "_entry" node.
Node E(const QVector<Node>& kids)
{
    return C("_entry", kids);
}

} // namespace

// The conversion tables as the chunk-format handlers reach them: through
// the chunk model's interface only.
class TestTableInterface : public QObject
{
    Q_OBJECT

    static VersionInfo javaOutput(int version)
    {
        VersionInfo v;
        v.edition = 0;
        v.version = version;
        v.blockFormat = BlockState::NAME_STATES;
        return v;
    }

private slots:
    void biomeLookupCarriesTints()
    {
        std::unique_ptr<TagCompound> root(parse(C("", {C("biomes", {
            C("swamp", {E({S("grassTint", "#6a7039"), S("waterTint", "#617b64"), C("b", {V("100", "swamp")}),
                           C("j", {V("100", "6")})})}),
            C("plains", {E({C("b", {V("100", "plains")}), C("j", {V("100", "1")})})}),
        })})));
        QVERIFY(root);
        BiomeConversionTable table(1, javaOutput(2000)); // Bedrock names to Java numbers
        table.load(static_cast<TagCompound*>(root->child(0)));
        const ConversionTableInterface* biomes = &table;

        ConversionTableInterface::Output out;
        QVERIFY(biomes->findOutputById("minecraft:swamp", "", -1, 255, &out));
        QCOMPARE(out.outId, QByteArray("6"));
        QCOMPARE(out.grassTint, 0xFF6A7039u);
        QCOMPARE(out.foliageTint, 0xFF77AB2Fu); // absent: the default
        QCOMPARE(out.waterTint, 0xFF617B64u);
        QVERIFY(!out.outState);

        ConversionTableInterface::Output untouched;
        untouched.outId = "kept";
        QVERIFY(!biomes->findOutputById("desert", "", -1, 255, &untouched));
        QCOMPARE(untouched.outId, QByteArray("kept"));
        // A biome table converts no block states and applies no rules.
        BlockState stone = BlockState::fromName("stone", 0);
        QVERIFY(!biomes->convert(stone, 255));
        quint64 none[27] = {};
        QVERIFY(!biomes->applyNeighbourRules(&stone, none));
    }

    void neighbourRulesFromGatheredBlocks()
    {
        // A stairs block whose shape follows a stairs block to the north and
        // one to the west (both codes in byte 0).
        std::unique_ptr<TagCompound> root(parse(C("", {C("blocks", {
            C("_tagModifiers",
              {C("j", {C("stairs_shape", {C("100", {C("meta", {S("default", "shape=straight"),
                                                               C("shape=inner_left", {S("N>W", "stairs>stairs")})})})})})}),
            C("oak_stairs", {C("(facing)", {C("east", {E({S("tags", "stairs, stairs_shape"),
                                                         C("j", {V("100", "minecraft:oak_stairs",
                                                                   {S("meta", "facing=east")})})})})})}),
        })})));
        QVERIFY(root);
        ConversionTableSet set;
        BlockConversionTable table(0, javaOutput(1500), &set);
        table.load(static_cast<TagCompound*>(root->child(0)));
        const ConversionTableInterface* blocks = &table;

        const BlockState* converted = blocks->convert(BlockState::fromNameStates("oak_stairs", "facing=east"), 255);
        QVERIFY(converted);
        const InternalBlock stairs = converted->tags;

        // The intermediate chunk: the block at (0, 5, 64) with stairs to the
        // north (z - 1) and to the west (x - 1, in the neighbouring chunk).
        ChunkInternal centre(0, 0, 0);
        ChunkInternal west(-1, 0, 0);
        centre.neighbours[4] = &centre;
        centre.neighbours[1] = &west;
        for (ChunkInternal* c : {&centre, &west}) {
            ChunkInternal::Section& s = c->sections[4];
            s.palette = {0, stairs};
            s.lowIndex.reset(new quint8[ChunkInternal::kSectionBlocks]());
        }
        centre.sections[4].lowIndex[0 * 256 + 5 * 16 + 0] = 1;  // the block itself
        centre.sections[4].lowIndex[0 * 256 + 4 * 16 + 0] = 1;  // north
        west.sections[4].lowIndex[15 * 256 + 5 * 16 + 0] = 1;   // west

        InternalBlock gathered[27];
        Relight::gatherNeighbourhood(&centre, gathered, 0, 5, 64);
        std::unique_ptr<BlockState> state(converted->clone());
        QVERIFY(blocks->applyNeighbourRules(state.get(), gathered));
        QCOMPARE(state->data, QByteArray("facing=east,shape=inner_left"));

        // Without the western chunk the rule fails and the default holds.
        centre.neighbours[1] = nullptr;
        Relight::gatherNeighbourhood(&centre, gathered, 0, 5, 64);
        state.reset(converted->clone());
        blocks->applyNeighbourRules(state.get(), gathered);
        QCOMPARE(state->data, QByteArray("facing=east,shape=straight"));
    }

    void tableSetHoldsInterfaces()
    {
        // The table set owns its tables through the interface pointers.
        ConversionTableSet set;
        set.versions.append(javaOutput(1500));
        set.tables.append({{QStringLiteral("biomes"), new BiomeConversionTable(0, javaOutput(1500))}});
        QVERIFY(dynamic_cast<BiomeConversionTable*>(set.tables.at(0).value("biomes")));
    }
};

VXL_TEST_MAIN(TestTableInterface)
#include "tst_tableinterface.moc"
