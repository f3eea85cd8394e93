// Converting a block is done for every block of every chunk: a hit must not
// allocate. This test counts heap allocations on its own thread by
// interposing the C allocator (which Qt's containers and operator new both
// use). Under AddressSanitizer the allocator belongs to the sanitizer, so
// the count is skipped there.

#include "chunk/blockstate.h"
#include "conversion/blockconversiontable.h"
#include "conversion/conversiontableset.h"
#include "nbtbuild.h"
#include "testsupport.h"

#include <QtTest>

#include <cstddef>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define VXL_COUNTS_ALLOCATIONS 0
#else
#define VXL_COUNTS_ALLOCATIONS 1
#endif

namespace {
thread_local bool counting = false;
thread_local long allocations = 0;
} // namespace

#if VXL_COUNTS_ALLOCATIONS
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);

void* malloc(size_t size)
{
    if (counting)
        ++allocations;
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    if (counting)
        ++allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size)
{
    if (counting)
        ++allocations;
    return __libc_realloc(p, size);
}

void free(void* p)
{
    __libc_free(p);
}
}
#endif

using namespace nbtbuild;

class TestConvertAllocation : public QObject
{
    Q_OBJECT

private slots:
    void hitsDoNotAllocate();
};

void TestConvertAllocation::hitsDoNotAllocate()
{
#if !VXL_COUNTS_ALLOCATIONS
    QSKIP("the sanitizer owns the allocator");
#else
    std::unique_ptr<TagCompound> root(parse(C("", {C("blocks", {
        C("stairs_n", {C("_entry", {C("j", {V("100", "oak_stairs", {S("meta", "facing=north,half=top*")})})})}),
        C("stairs_s", {C("_entry", {C("j", {V("100", "oak_stairs", {S("meta", "facing=south")})})})}),
        C("stone", {C("_entry", {C("j", {V("100", "stone")})})}),
        C("wool", {C("_entry", {C("j", {V("100", "35", {S("meta", "14")})})})}),
    })})));
    QVERIFY(root);
    VersionInfo output;
    output.edition = 0;
    output.version = 3000;
    output.blockFormat = BlockState::NAME_STATES;
    ConversionTableSet set;
    BlockConversionTable table(0, output, &set);
    table.load(static_cast<TagCompound*>(root->child(0)));

    const BlockState inputs[] = {
        BlockState::fromNameStates("oak_stairs", "half=bottom,facing=south,waterlogged=false"),
        BlockState::fromNameStates("oak_stairs", "facing=north,shape=straight,half=top"),
        BlockState::fromNameStates("oak_stairs", "facing=north"), // the optional pair may be missing
        BlockState::fromNameStates("stone", ""),
        BlockState(quint16(35), quint8(14)),
    };
    const BlockState miss = BlockState::fromNameStates("oak_stairs", "facing=west");
    const BlockState* results[5] = {};
    const QByteArray stairsId("oak_stairs"), southMeta("facing=south");

    allocations = 0;
    counting = true;
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < 5; ++i)
            results[i] = table.convert(inputs[i], 255);
        results[0] = table.convert(miss, 255) ? nullptr : results[0];
    }
    auto* byId = table.findById(stairsId, southMeta, -1, 255);
    counting = false;

    QCOMPARE(allocations, 0L);
    for (const BlockState* r : results)
        QVERIFY(r);
    QCOMPARE(results[0]->data, QByteArray("facing=south"));
    QCOMPARE(results[1]->data, QByteArray("facing=north,half=top*"));
    QCOMPARE(results[4]->name, QByteArray("35"));
    QVERIFY(byId);

    // The counter does count: a conversion that builds text allocates.
    counting = true;
    const QByteArray text = results[0]->fullName();
    counting = false;
    QVERIFY(allocations > 0);
    QCOMPARE(text, QByteArray("minecraft:oak_stairs"));
#endif
}

VXL_TEST_MAIN(TestConvertAllocation)
#include "tst_convertallocation.moc"
