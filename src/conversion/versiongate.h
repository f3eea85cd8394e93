#pragma once

// The refusal of worlds newer than the converter knows.
//
// A world saved by a game later than any whose content the block database
// holds (Java Edition after 1.20.6, Bedrock Edition after 1.20.80 and its
// fixes) converts to no output: the blocks and items those versions added
// would become air or vanish without a word, and a Java output's game could
// not read what stayed. The gate says so before the start, by the world's
// level.dat, and checks each chunk as it converts, whatever level.dat says.
//
// Threads: the static methods anywhere; refuse() from any thread (the
// Convert stage's pool threads), the first refusal's words kept under a
// mutex.

#include "chunk/versioninfo.h"

#include <QMutex>
#include <QString>
#include <atomic>

class Chunk;

class VersionGate
{
public:
    // Java 1.20.6: a fix of 1.20.5 with its content, the newest it knows.
    static constexpr int kNewestJavaInput = 3839;
    // Bedrock 1.20.80, the newest version of the block database's Bedrock
    // records (its block-state version 1.20.80.3 the newest form known).
    static constexpr int kNewestBedrockInput = 20080000;

    // `inputEdition` the input world's; `output` the version converted to.
    VersionGate(int inputEdition, const VersionInfo& output) : inputEdition(inputEdition), output(output) {}
    VersionGate(const VersionGate&) = delete;
    VersionGate& operator=(const VersionGate&) = delete;

    // The words said before the start and, should the run be started all
    // the same, the run's failure, for a world of `inputEdition` saved by
    // `inputVersion` (a Java DataVersion, or a Bedrock version in the
    // summary's form, e.g. 21050007 for 1.21.50.7); empty for a world the
    // converter knows and for the consoles.
    static QString newerWorldText(int inputEdition, int inputVersion, const VersionInfo& output);
    // The same for one chunk: a Java chunk's DataVersion; a Bedrock chunk's
    // newest block-state version (parsed here when it is not yet), as the
    // game version it names. Empty for a chunk the converter knows.
    static QString newerChunkText(int inputEdition, Chunk* input, const VersionInfo& output);
    // A Bedrock version in the summary's form, as its release: 1.20.80 and
    // its fixes (1.20.81) share one, and one content.
    static int bedrockRelease(int version) { return version / 10000; }
    // A block-state version (bytes major, minor, patch, build) as a game
    // version in the summary's form: 0x01145003 is 20080003.
    static int bedrockVersionOfBlocks(quint32 blockVersion);

    // True when `input` is newer than the converter knows; the first such
    // chunk's words are logged as an error and kept (refusal()).
    bool refuse(Chunk* input);
    // Whether a chunk was refused; any thread.
    bool refused() const { return refusedAny.load(); }
    // The first refusal's words; empty when none.
    QString refusal() const;

private:
    const int inputEdition;
    const VersionInfo output;
    mutable QMutex mutex; // guards `firstRefusal`
    QString firstRefusal;
    std::atomic<bool> refusedAny {false};
};
