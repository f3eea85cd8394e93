#pragma once

// Drives one world conversion.
//
// The worker lives on a thread of its own (made and started by the
// constructor). Once both worlds report ready (waitForWorlds), "process" runs
// there: it scans the input world into areas (WorldScan), hands them one at a
// time to its AreaProcessor, writes every converted chunk into the output
// world (ChunkRecordWriter; the pool thread that converted the chunk has
// already serialised and encoded it, this thread only stores the bytes),
// converts level.dat through the converter script
// "ConvertLevel" at the end (LevelDatIO) and the world's player through
// "ConvertPlayer" (PlayerDataIO; scripts without that entry, or a player
// they cannot convert, give a warning and no converted player), and ends
// with finished(ErrorStatus)
// followed by finished().
//
// Progress, all emitted on the worker's thread:
//   start        progressUpdate(CoreCount), changeProgressState(1, 1),
//                updateProgress("Scanning World...", 0); after the scan
//                setProgressMaximum(areas * 1024), changeProgressState(0, 0),
//                updateProgress("Converting...", 0)
//   each area    progressUpdate Sections "<n>/<total>", Dimension, Relighting
//   chunks       at most every 40 ms: updateProgress("Converted <n> Chunks",
//                (areas taken - 1) * 1024 + chunks of this area), updateGrid,
//                ElapsedTime, ChunksPerSecond (the average over the
//                milliseconds so far, once any passed);
//                at most every second: RemainingTime, RamUsage
//   area end     InvalidChunks
//   end          the run's closing figures, which the finished page keeps:
//                updateProgress("Converted <n> Chunks", areas * 1024),
//                ElapsedTime, ChunksPerSecond, RemainingTime (the whole
//                elapsed time: with the bar full nothing remains), RamUsage
//                (-1 when the memory cannot be read); Dimension stays at
//                the last area's
// QVariant types: CoreCount, Dimension, RamUsage, InvalidChunks int;
// Sections QString; Relighting bool; ElapsedTime, RemainingTime qlonglong;
// ChunksPerSecond qulonglong.
//
// Failures end the run with code 0 and nothing after it: a world that could
// not be opened (its message, at once, while the run waits for the worlds),
// a stop before the worlds are ready ("Conversion Stopped", at once), no
// block database or an input newer than the converter knows by its level.dat
// (newerWorldText; both before anything is read or written), a chunk newer
// than it knows (newerChunkText: the run stops at the first, stores nothing
// after it and writes no level.dat), a stop ("Conversion Stopped", during
// the scan or an area; chunks already written stay), a damaged input
// level.dat, a script that gives no level.dat, or a level.dat or player
// write that fails. A chunk whose terrain record serialises to nothing, or that the
// output world does not store, is counted as invalid, not as converted; a
// run in which every chunk was invalid and none converted fails too
// (allChunksFailedText), before level.dat is written. A chunk that could
// not be read is invalid too, and counted by its file (damagedFilesText). An Xbox 360 input or
// output loads the LZX codec where it is not yet loaded, and fails at once
// when it cannot.
//
// A console output holds only its square: the input's chunks outside it are
// counted (chunksOutsideArea) and logged as a warning (outsideAreaText).
// Its heights are fixed too: after the scan ("Measuring World Heights...")
// the input's used heights decide whether the world is raised by 64 and
// what is cut (planHeights, heightCutText).
//
// Threads: construct, waitForWorlds and abort on the owner's thread (abort
// and nextActorCount from any thread); every slot runs on the worker's
// thread but chunkFinishedHandler, which runs on the pool thread that
// finished the chunk. Delete the worker from the owner's thread once it has finished (or
// never started).

#include "chunk/conversionoptions.h"
#include "chunk/versioninfo.h"
#include "conversion/area.h"
#include "conversion/chunkrecordwriter.h"
#include "conversion/errorstatus.h"
#include "conversion/ramusage.h"
#include "conversion/stageinfo.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QString>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <memory>

class AreaDelegator;
class AreaProcessor;
class Chunk;
struct ChunkEntry;
class ConversionTableSet;
class LuaRuntime;
class LuaScriptHost;
struct ConversionContext;
class Tag;
class TagCompound;
class QThread;
class WorldAccess;

class ConverterWorker : public QObject
{
    Q_OBJECT
public:
    enum ProgressStat {
        ElapsedTime = 1,
        RemainingTime = 2,
        ChunksPerSecond = 3,
        Sections = 4,
        RamUsage = 5,
        InvalidChunks = 6,
        CoreCount = 7,
        Dimension = 8,
        Relighting = 9,
    };
    Q_ENUM(ProgressStat)

    // The text that starts the message of a missing block database; the
    // message is this followed by the file's path.
    static const QString databaseNotFound;
    static QString databaseNotFoundMessage(const QString& path) { return databaseNotFound + path; }

    // The worlds are not owned and must outlive the worker.
    ConverterWorker(WorldAccess* input, WorldAccess* output, const VersionInfo& outputVersion,
                    const ConversionOptions& options);
    ~ConverterWorker() override;

    // Starts the conversion once both worlds are ready (now, or when their
    // ReadyNotifiers report it). The conversion starts at most once.
    void waitForWorlds();

    // The next actor number of this conversion (1, 2, ...), for the scripts;
    // any thread.
    Q_INVOKABLE qlonglong nextActorCount();

    // A block entity of `kind` that the scripts could not convert and
    // dropped: counted, and the first of each kind logged as a warning.
    // Returns the count of that kind so far. Any thread.
    Q_INVOKABLE int reportDroppedBlockEntity(const QString& kind);
    // The dropped block entities by kind, so far. Any thread.
    QHash<QString, int> droppedBlockEntities() const;
    // The same for entities (mobs, items, vehicles...): their own counts and
    // their own warning, once per kind and conversion. Any thread.
    Q_INVOKABLE int reportDroppedEntity(const QString& kind);
    QHash<QString, int> droppedEntities() const;
    // The same for an enchantment the output version does not have, left
    // out of an item (`kind` its newest Java name). Any thread.
    Q_INVOKABLE int reportDroppedEnchantment(const QString& kind);
    QHash<QString, int> droppedEnchantments() const;
    // What is left out, and the warning logged for the first of a kind
    // (also by the scripts' access when it runs without a worker).
    enum class LeftOut { BlockEntities, Entities, Enchantments };
    static QString leftOutWarning(LeftOut what, const QString& kind);

    // A world saved by a game later than any whose content the converter
    // knows: Java Edition after 1.20.6 (a DataVersion above
    // kNewestJavaInput), Bedrock Edition after 1.20.80 and its fixes
    // (bedrockRelease above kNewestBedrockInput's; `inputVersion` in the
    // summary's form, e.g. 21050007 for 1.21.50.7). The blocks and items
    // those versions added are not in the block database: in any output they
    // would become air or vanish without a word, and a Java output's game
    // could not read what stayed. Such a world converts to no output. The
    // words said before the start and, should the run be started all the
    // same, the run's failure (nothing is written); empty for a world the
    // converter knows and for the consoles.
    static QString newerWorldText(int inputEdition, int inputVersion, const VersionInfo& output);
    // The same for one chunk of the input, whatever its level.dat says (or
    // when it says nothing): a Java chunk's DataVersion; a Bedrock chunk's
    // newest block-state version (parsed here when it is not yet), as the
    // game version it names. Empty for a chunk the converter knows.
    static QString newerChunkText(int inputEdition, Chunk* input, const VersionInfo& output);
    // Java 1.20.6: a fix of 1.20.5 with its content, the newest it knows.
    static constexpr int kNewestJavaInput = 3839;
    // Bedrock 1.20.80, the newest version of the block database's Bedrock
    // records (its block-state version 1.20.80.3 the newest form known).
    static constexpr int kNewestBedrockInput = 20080000;
    // A Bedrock version in the summary's form, as its release: 1.20.80 and
    // its fixes (1.20.81) share one, and one content.
    static int bedrockRelease(int version) { return version / 10000; }
    // A block-state version (bytes major, minor, patch, build) as a game
    // version in the summary's form: 0x01145003 is 20080003.
    static int bedrockVersionOfBlocks(quint32 blockVersion);
    // The Convert stage's check of each chunk (newerChunkText): true when
    // `input` is newer than the converter knows. The first such chunk stops
    // the running area and ends the run with those words; nothing is stored
    // after it, and no level.dat is written. Any thread.
    bool refuseNewerChunk(Chunk* input);

    // The chunk a console output's square is centred on: the one that holds
    // the input's spawn point when the options centre on it, else the
    // options' own offsets.
    static QPoint centreChunk(const ConversionOptions& options, const WorldAccess* input);
    static QPoint centreChunk(const ConversionOptions& options, int spawnX, int spawnZ);
    // What a console output does to a spawn point (block x, z of the
    // input) that lies outside its area around the centre: the spawn, and a
    // player standing outside, move to the area's edge (the level and
    // player scripts do so). Said before the start and on the finished
    // page; empty when the spawn lies inside.
    static QString consoleSpawnMoveText(const ConversionOptions& options, int spawnX, int spawnZ);

    // Which optional stages chunks of `output` go through.
    static bool usesPrepare(const VersionInfo& output);
    static bool usesLight(const VersionInfo& output);
    // The stage list an area gets for `output`, the empty record first.
    static QVector<StageInfo> stageList(const VersionInfo& output);

    // The memory reading behind RamUsage; replaceable (tests). Set before
    // the conversion starts.
    using MemoryQuery = bool (*)(int* megabytes);
    MemoryQuery memoryQuery = &RamUsage::query;

    // Serialises and encodes the output chunks of one finished grid entry
    // (Convert's results) into entry->records and frees them, emptying
    // `outputs`. Does nothing when there is no terrain chunk (storeOutputs
    // reports that). Runs on the pool thread that converted the chunk, before
    // chunkFinishedHandler takes its records, so that the worker's thread
    // only stores bytes; it reads nothing of the worker but the output
    // world's edition and codec.
    void prepareRecords(ChunkEntry* entry);
    // Stores the records of one finished grid entry in the output world
    // (encoding its output chunks first when prepareRecords did not run),
    // emptying `records` and `outputs`. True when the terrain record was
    // stored; false (with an "ERROR-" line naming the chunk and the path)
    // when there was none, it serialised to nothing or the world refused a
    // record; later records of a chunk whose terrain was not stored are
    // dropped. Worker's thread.
    bool storeOutputs(ChunkEntry* entry);

    // A Java Edition output keeps one region file in memory for editing and
    // writes it back whole before it opens another. Converted chunks arrive
    // roughly column by column, and a column of an area crosses two region
    // files, so storing each chunk as it comes would change the open file
    // every few chunks. Chunks of a region file other than the open one
    // wait in a group of their file until it holds this many, or the area
    // ends; then the group is stored in one go.
    static constexpr int kStoreGroupChunks = 64;

    // Read-only views for the owner and tests.
    const ConversionOptions& conversionOptions() const { return options; }
    ConversionTableSet* conversionTables() const { return tables; }
    // A kind the output version does not have that the conversion so far
    // wrote as the nearest kind it has (a stand-in): the table it was looked
    // up in ("blocks", or another table such as items), the input's kind and
    // what was written. Any thread.
    struct StandIn
    {
        QString category;
        QString kind;
        QString writtenAs;
    };
    // The tables' stand-ins, then those the scripts reported that the
    // tables did not (a plant in a flower pot, a head).
    QList<StandIn> standIns() const;
    // A stand-in the scripts wrote themselves (they log it as they do);
    // kept once per table and kind for the finished page. Any thread.
    Q_INVOKABLE void reportStandIn(const QString& category, const QString& kind, const QString& writtenAs);
    // One warning line per kind of block or item the tables wrote as a
    // stand-in, in the words the end of a conversion logs them.
    QStringList substitutedKinds() const;
    // The finished page's words on the stand-ins: per table, the first
    // `kindsShown` kinds with what they were written as, then how many
    // more; empty when there were none.
    QString standInsText() const;
    static QString standInsText(const QList<StandIn>& standIns, const QString& outputName, int kindsShown = 3);
    const QList<Area>& pendingAreas() const { return areas; }
    quint64 chunksConverted() const { return convertedChunks; }
    // Chunks converted and handed over that the worker has not stored yet; any thread.
    int chunksAwaitingStore() const { return unstoredChunks.load(); }
    // How many of them per pool thread move on before they are stored
    // (chunkFinishedHandler).
    static constexpr int kUnstoredChunksPerThread = 16;
    // Input chunks a console output left out; set once the scan ran.
    quint64 chunksOutsideArea() const { return outsideChunks; }
    // What the conversion did to the world's heights (raised by 64, a
    // bedrock floor laid) and what the output's fixed heights cut (blocks
    // by height, and the entities, block entities and ticks left out for
    // lack of height), for the finished page; empty when the heights
    // stayed as they were. Any thread.
    QString heightCutText() const;
    // Entities, block entities or scheduled ticks a converted chunk left out
    // because the output holds no blocks at their height. Any thread.
    Q_INVOKABLE void reportOutOfHeights(int count);
    // The warning about them, and the message of a run whose every chunk
    // failed (`firstError`: the first failure logged, may be empty).
    static QString outsideAreaText(quint64 chunks);
    static QString allChunksFailedText(quint64 chunks, const QString& firstError);
    // The files whose chunks could not be read, for the finished page: the
    // region files (and, for a console input, the regions of its save) by
    // how many chunks each lost, the first few named and the rest counted;
    // for a Bedrock input, the table files of its database found damaged,
    // the damage of its logs (BedrockWorld::storeDamage) and the chunks its
    // records failed for ("db" in `chunksByFile`). Empty
    // when every chunk read. Any thread.
    QString damagedFilesText() const;
    static QString damagedFilesText(const QHash<QString, int>& chunksByFile, const QStringList& damagedTables,
                                    const QString& storeDamage = QString());
    // The processor that runs the areas (its stage times, for measurements).
    const AreaProcessor* processor() const { return areaProcessor; }

signals:
    void setProgressMaximum(qulonglong maximum);
    void updateProgress(QString label, qulonglong value);
    void updateGrid(QByteArray grid);
    void changeProgressState(int state, int color);
    void finished(ErrorStatus status);
    void finished();
    void progressUpdate(ConverterWorker::ProgressStat stat, QVariant value);

public slots:
    void process();
    // Stops the scan or the running area; any thread.
    void abort();
    void setInputWorldReady();
    void setOutputWorldReady();
    // A world that will not open ends a run that has not started, at once,
    // as a failure with `message`.
    void worldFailed(const QString& message);
    // A converted chunk of the running area: grid entry `areaIndex` of
    // `areaDelegator` (AreaProcessor::chunkFinished). Connected directly, so
    // it runs on the pool thread that converted the chunk (any thread may
    // call it; it touches only the entry and a locked queue): its records are
    // taken from the entry and queued, tagged with the area's number, for
    // the worker's thread to store (storeHandedOver). That thread is asked
    // only when the queue was empty, so that a worker busy storing is not
    // sent one event (and woken) per chunk, and the pool thread does not
    // wait for it. While fewer than kUnstoredChunksPerThread per pool thread
    // wait to be stored, the chunk moves on at once (its neighbours' Clean
    // need not wait for the store); beyond that the worker's thread moves it
    // on once it is stored, which holds the pool back until the store
    // catches up. The area cannot end before this returns.
    void chunkFinishedHandler(int areaIndex, AreaDelegator* areaDelegator);
    // The running area ended (AreaProcessor::finished, queued): every chunk
    // handed over for it is stored first, a stopped area's too (each was
    // converted whole before the stop reached it), then the area is counted
    // and the next one starts, or the run ends on a failure or stop.
    void areaFinishedHandler(ErrorStatus status);

private slots:
    // Stores every converted chunk handed over so far, in the order they
    // came; worker's thread.
    void storeHandedOver();

private:
    // The stand-ins the tables marked: (table, kind) -> what was written.
    QMap<QPair<QString, QString>, QString> tableStandIns() const;
    // One more of `kind` in `kinds` (one of the left-out counts, under
    // droppedMutex); the first of a kind logs leftOutWarning(what, kind).
    // Returns the count so far.
    int countLeftOut(QHash<QString, int>& kinds, LeftOut what, const QString& kind);

    void worldReady(bool input);
    // Ends a run that has not started yet with `status` (on the worker's
    // thread); false when it had started. Any thread.
    bool endBeforeStart(const ErrorStatus& status);
    void dispatchNextArea();
    // Java Edition input: drops the cells whose region file is missing or
    // empty before the area starts, as their Load would (uncounted), so that
    // the one-at-a-time Load stage does not spend a turn on each of them.
    // False when no cell of the area is left (true for other inputs).
    bool dropMissingRegions(AreaDelegator* areaDelegator);
    void finishConversion();
    // A console output: surveys the heights of the input's chunks in
    // `scanned` and plans the depth fixer (HeightFit): raises the world by
    // default where that keeps it whole, and notes what is cut. False when
    // stopped.
    bool planHeights(const QList<Area>& scanned);
    ErrorStatus convertLevelDat();
    // The input's player through "ConvertPlayer" into the output world
    // (`outputLevel`: the output level.dat root, not yet written). True also
    // when the scripts give no player; false when it could not be stored.
    bool convertPlayer(LuaRuntime* runtime, const ConversionContext& context, TagCompound* player, Tag* level,
                       TagCompound* outputLevel, const QString& playerFile);
    void end(const ErrorStatus& status);
    // The records of a converted chunk, taken from its grid entry.
    struct TakenChunk
    {
        qint32 x = 0;
        qint32 z = 0;
        qint32 dimension = 0;
        QVector<ChunkRecordWriter::Encoded> records;
    };
    // A converted chunk on its way to the store, with its area's number and
    // grid cell; `advance`: the cell is moved on once the chunk is stored.
    struct HandedOver
    {
        TakenChunk chunk;
        quint64 area = 0;
        int index = -1;
        bool advance = false;
    };
    // Stores one handed-over chunk of the current area (worker's thread).
    void storeOne(HandedOver& item);
    // Takes the records (made first where prepareRecords did not run) and
    // frees the output chunks; any thread that may touch the entry.
    TakenChunk takeRecords(ChunkEntry* entry);
    // The storing half of storeOutputs.
    bool storeRecords(const TakenChunk& chunk);
    // Stores (or, for a Java Edition output, may keep back; see
    // kStoreGroupChunks) one converted chunk and counts it.
    void storeTaken(TakenChunk&& chunk);
    void storeGroup(quint64 key);
    // Stores every chunk kept back; before an area's counts are read.
    void storeWaiting();
    void countStored(bool stored);
    // Logs a chunk's failure and keeps the first for the run's message.
    void noteChunkError(const QString& text);
    void emitChunkProgress();
    void emitStats();
    // ElapsedTime and ChunksPerSecond for `elapsed` milliseconds of the run.
    void emitSpeed(qint64 elapsed);
    void emitClosingStats();
    quint64 progressValue() const;

    std::atomic<bool> abortRequested {false};
    bool relighting = false;
    quint64 convertedChunks = 0;
    WorldAccess* inputWorld;
    WorldAccess* outputWorld;
    VersionInfo outputVersion;
    ConversionOptions options;
    QThread* thread = nullptr;
    QMutex handOverMutex; // guards `handedOver`
    QVector<HandedOver> handedOver;
    QMutex readyMutex; // guards the three flags below
    bool inputReady = false;
    bool outputReady = false;
    bool started = false;
    ConversionTableSet* tables = nullptr;       // owned
    AreaProcessor* areaProcessor = nullptr;     // owned
    std::unique_ptr<LuaScriptHost> scriptHost;  // made on the worker's thread
    QList<Area> areas;
    AreaDelegator* currentArea = nullptr;       // owned while an area runs
    quint64 areasNumbered = 0;                  // the number of the last area made
    int chunksInArea = 0;
    int invalidInArea = 0;                      // chunks converted but not stored
    int areaCount = 0;
    int areasTaken = 0;
    std::atomic<quint64> actorCount {0};
    mutable QMutex droppedMutex; // guards `dropped`
    QHash<QString, int> dropped;
    QHash<QString, int> droppedEntityKinds; // guarded by droppedMutex too
    QHash<QString, int> droppedEnchantmentKinds; // guarded by droppedMutex too
    // The scripts' own stand-ins: (table, kind) -> what was written; guarded
    // by droppedMutex too.
    QMap<QPair<QString, QString>, QString> scriptedStandIns;
    QString heightText;                     // guarded by droppedMutex too
    QHash<QString, int> unreadableFiles;    // guarded by droppedMutex too: chunks lost by file
    quint64 outOfHeights = 0;               // guarded by droppedMutex too
    QString newerChunk;                     // guarded by droppedMutex too: the first refusal's words
    std::atomic<bool> refusedNewer {false}; // a chunk newer than the converter knows was found
    QElapsedTimer progressTimer;
    QElapsedTimer statsTimer;
    QElapsedTimer totalTimer;
    int invalidChunks = 0;
    QString firstChunkError;                    // the first chunk failure logged
    std::atomic<quint64> outsideChunks {0};
    quint64 labelledChunks = 0;                 // the count the last label showed
    bool outputWritten = false;                 // level.dat and the store's last writes are done
    ErrorStatus finalStatus;                    // what the run ends with once they are
    bool ended = false;
    // Chunks kept back by region file (storeTaken); empty between areas.
    QHash<quint64, QVector<TakenChunk>> waitingStores;
    quint64 openGroup = 0;
    bool hasOpenGroup = false;
    std::atomic<int> unstoredChunks {0}; // handed over and not stored yet
};
