// Whole conversions of generated Java Edition worlds (DataVersion 3837): 1, 4
// and 16 full regions, each chunk about 12 KB of NBT (four filled sections
// with palettes of 10 to 40 states, a chest in every eighth chunk), with
// the test block database and an identity converter script. Targets:
// Bedrock 1.20.80, Java "1.18.2", Java "1.12.2" (which adds relighting);
// 1, 2, 4 and 8 pool threads.
//
// VXL_BENCH_SCRIPTS=real runs the program's own converter scripts in place
// of the identity script (with VXL_BENCH_DATABASE=real for their item
// table). One region to Bedrock 1.20.80 at 8 threads, five interleaved pairs
// on a machine shared with other builds (load about 50): whole-run wall
// time, median, identity 1511 ms, own scripts 1614 ms (7 % slower; single
// runs spread by 30 % either way). Again with items by name and data value,
// potions and older Bedrock item names, load about 8, five pairs: median
// identity 575 ms (1781 chunks/s), own scripts 469 ms (2183 chunks/s):
// within the spread, no cost shown.
//
// `bench_converter --world-pairs 5 <BEDROCK_R20_80 unzipped> <database.nbt
// of the build before>`: the test world to Java 1.20.5 at 8 threads, this
// build's database (Bedrock-read entries carrying the Java neighbour rules,
// leaves their distance) against the one before, five interleaved pairs
// while other builds ran (load about 45): CPU time of the whole run, median,
// 26.9 s against 25.5 s (+6 %); wall times spread by a factor of two either
// way and say nothing.
// The same with wall sides and posts by the rule, full faces of partial
// blocks, "waterlogged" written for every block that has it and the newer
// properties at their defaults, against the database before them (load 36
// to 49, two pairs): CPU 27.3 s against 23.4 s and 27.1 s against 21.8 s
// (+17 % and +24 %), over the budget; this database against itself without
// the Java wall rule for Bedrock 1.16+ input (its 3,900 extra entries), two
// pairs: CPU 27.3 against 28.3 s and 24.8 against 26.0 s, so those entries
// are not the cost. Where it goes is not yet found.
// Found: in the start-up of the build of then, which parsed the whole
// database into tags and built every table from them, so that its time and
// peak memory grew with the file (14.8 MB before the rules, 15.5 MB with
// the first ones, 19.7 MB with the last round: every Java state names
// all its properties, every entry its "waterloggable" mark). That build's
// bench, CPU of the whole process, five rounds of the three databases in
// turn (load 26 to 29): 20.2 s (before the rules), 20.1 s (first rules),
// 22.1 s (all rules), peak RSS 445 / 455 / 506 MB; by thread (perf) the
// pool's samples were the same and the main thread's rose by a third
// (allocation of the parsed tags, page clearing, table lookups). The
// compact database tree, which builds the tables of a family on first use,
// has since taken that away: the bench of the build before the change
// below, seven rounds of the three in turn on cores 2-7 (load 18 to 25),
// CPU of the whole process 17.4 s (before the rules), 17.8 s (first
// rules), 17.5 s (all rules); with the change (load 15 to 21) 14.3 / 15.1
// / 15.0 s, the run's own processor time 13.0 / 13.0 / 13.0 s: within the
// spread of single runs (13.6 to 16.8 s), at most +5 % for all the rules. Instructions
// (callgrind, BEDROCK_R18_30 to Java 1.20.5, one pool thread, exact
// counts): 34.00 G before the rules, 35.09 G first rules, 35.52 G all rules
// (+4.5 %): +1.1 G in the rule pass (27 neighbours gathered for every
// leaf, grass block, stair and fence, and each rule's states text split
// and set for every block) and +0.45 G in start-up (the larger file). The
// rule pass now gathers only the neighbours its conditions name (none for
// leaves, whose distance comes from the whole chunk; one for a grass
// block), applies states texts split when the table loads, and setting a
// state to the value it holds copies nothing: the Java block placement
// 1.16 G to 0.38 G (0.08 G before the rules), the whole run 34.75 G
// (+2.2 % over the database before the rules), the same output (python3 digest of every
// chunk's decoded NBT: BEDROCK_R20_80 and BEDROCK_R18_30 to Java, and
// JAVA_1_20_5 to Bedrock and back). Seven interleaved pairs, BEDROCK_R20_80
// at 8 threads, load 21 to 31, the build before this change against this
// one: CPU 16.4 against 15.7 s (medians). What the run spends most on has
// nothing to do with the rules: Bedrock biomes read and set one block at a
// time (the packed-index reader 12.3 G and the Java biome writer 3.0 G of
// the 34.75 G).
// Bedrock biomes now go to the output a section at a time (setBiomeSection):
// the Java 1.18+ writer reads only each cell's corner block and looks each
// id up once per section, the column writers (older Java, consoles) read
// only the blocks at y 0, and the intermediate chunk of the first pass
// leaves the biomes unread; Bedrock's packed words unpack with their width
// fixed (unrolled), and Java's padded block states pack a long at a time
// (a long that holds a row of x is gathered from the section directly;
// they were 2.1 G of what was left). Callgrind, BEDROCK_R18_30 to Java
// 1.20.5, one pool thread: 34.76 G before, 12.45 G after (the Prepare
// stage 10.53 G to 0.63 G, the Convert stage 17.21 G to 4.82 G, start-up
// 3.82 G both). BEDROCK_R20_80 the same way after: 39.19 G, of which the
// block walk (setBlock and clearBlock into the intermediate chunk and the
// Java output, one call per block) about 8.7 G, and ChunkJavaV2844::
// ensureSection, called for every block, 1.7 G; with a section that is
// already made and used taken as it is, 37.21 G (the Convert stage 20.63 G
// to 18.65 G). The block walk is the next thing to take on, a section at
// a time as the Bedrock output does; the inflated store blocks' 64 KiB
// zero fill shows as 3.9 G there but is about 1 % of the samples under
// perf (callgrind counts every byte of a string fill).
// `--compare 3 <main's bench> <target> 4 <world>`, VXL_BENCH_DATABASE=real
// VXL_BENCH_SCRIPTS=real, cores 2-7 shared with two other developers (load
// 9 to 13), medians, this build against main's:
//   BEDROCK_R20_80 to 1.20.5: 1164 against 707 chunks/s, processor time of
//     the whole process 7.6 against 13.2 s (x0.58)
//   BEDROCK_R20_80 to 1.12.2: 1181 against 726 chunks/s, 9.4 against 16.3 s
//     (x0.58)
//   BEDROCK_R18_30 to 1.20.5: 752 against 439 chunks/s, 3.6 against 5.7 s
//     (x0.64)
//   with the used sections taken as they are, BEDROCK_R20_80 to 1.20.5
//     (load 7): 1882 against 1047 chunks/s, 6.0 against 11.6 s (x0.52)
// The output is the same: a python3 digest of every region chunk's decoded
// NBT (bench/regiondigest.py, read outside the program) is equal for both worlds to 1.20.5 (4
// threads) and to 1.12.2 (one thread), and for JAVA_1_20_5 and JAVA_1_12_2
// to 1.20.5, 1.16.5 and 1.14.4 (the block state packing). A 1.12.2 output
// converted at several threads is not the same from one run of main's
// build to the next: sky light near chunk edges differs (relighting
// between neighbours), so there the digest was taken at one thread.
//
// `bench_converter --entities <pairs>`: the 1-region terrain world with 50
// mobs in every chunk's entities file against the same world without, to
// Bedrock 1.20.80 at 8 threads with the program's own scripts and database.
// First run, machine shared with other builds: blocks only 375 chunks/s
// (single runs 800 to 1150), with entities 18 chunks/s: about 8 ms of script
// time per entity, most of it tag calls between Lua and the tree.
//
// Entity conversion, before and after its tuning, `--run 1 bedrock 8
// entities` and `... terrain` under `perf stat -e task-clock` (CPU time: on
// this machine, shared with seven other builds at a load of about 30, wall
// time follows the other builds more than the code). The 51,200 mobs cost
// the CPU time of the entity run less that of the terrain run:
//   before: entities 103.2 and 105.5 s, terrain 5.2 s: 1.9 ms per mob
//           (wall 11.7 and 13.2 chunks/s)
//   after:  entities 41.7 and 42.5 s, terrain 5.1 s: 0.72 ms per mob
//           (wall 38 to 46 chunks/s; blocks only 830 chunks/s)
// `--entities 3` after, later, at a load of about 12: blocks only 782, 2197,
// 1600 chunks/s, 50 mobs a chunk 85, 143, 69 chunks/s (medians 1600 and 85).
// The profile (perf record, call graphs) had 70 % of the time in the Lua
// calls of the entity conversion, and there in allocation: a new call
// closure for every method a script indexed, a table of script fields for
// every object pushed, the parameter-type list and an error text built for
// every call, a type registry lookup by name for every argument and
// result, and a walk over all children (one pushed object each) for every
// child the scripts put into a compound, and every empty equipment slot
// read field by field. What is left is the bridge itself: creating the
// tags (QObjects) and pushing one object per tag a script touches.
//
// A pair once gave -1 for 3 of its 6 runs: -1 is a run that printed no
// RESULT (its process failed or crashed). Not seen again in 14 runs of the
// entity world; the runs now say why they failed and the medians leave
// them out. One way to get there: two bench processes at once share
// converter_worlds/, and one removes and remakes a world the other is
// still making or reading (a world counts as made only with its "done"
// mark).
//
// Run by hand: `bench_converter [--quick]` makes the worlds once below
// <build>/bench/converter_worlds, then runs every case as a process of its
// own (so that peak memory is that case's) and prints a table:
//   chunks/s overall, chunks/s without the first and the last area, peak
//   RSS (VmHWM, MB), output MB/s, and the share of wall time the driver
//   thread spent writing chunks.
// `--quick` runs only the 1-region world. A single case:
// `bench_converter --run <regions> <target> <threads> [terrain|legacy|
// bedrock-in]` (makes its world when it is missing; `bedrock-in` is the
// noise world converted to Bedrock once, the input of Bedrock to Java runs;
// the target "ps3" writes a PlayStation 3 save) prints one line "RESULT
// <chunks> <ms> <inner chunks/s> <peak RSS MB> <output bytes> <driver busy
// ms> <processor ms of the run, all threads> <ms until the worker's
// finished>" (<ms> also holds closing the worker and the worlds); with
// VXL_BENCH_AREAS set it also prints when each area started and the time
// each stage's tasks took.
//
// The worlds' blocks are noise by default (benchchunks.h): the region files
// hold 13 MB each and do not compress, the worst case for both compressors.
// `terrain` (`--terrain` for the table) takes worlds of clustered blocks
// instead, whose region files hold 4.5 MB.
//
// NBT reader with thread-wide name caches and exact-size compounds, before
// and after, `--run 4 bedrock 8 terrain`, five interleaved rounds on the
// machine shared with seven other builds (load average about 20): whole
// run 4096 chunks in 2019 ms (1268-2226) before, 1648 ms (1169-2325)
// after, medians, i.e. 2029 against 2485 chunks/s; without the first and
// the last area 2780 (2148-4254) against 2842 (2364-4153) chunks/s; peak
// RSS 103 (101-105) against 104 (103-105) MB. Within the noise of that
// machine: the 10 % asked for is not shown.
//
// Tags keeping their QObject private data inside themselves (one block per
// tag instead of two), before and after, `--run 4 bedrock 8 terrain`, seven
// interleaved rounds (load average 13 to 18): whole run 2329 ms
// (1817-2726) before, 1995 ms (1663-2133) after, medians, i.e. 1759
// against 2053 chunks/s (+17 %; after faster in six of the seven pairs,
// pair ratios 0.95 to 1.64, median 1.18); without the first and the last
// area 2061 (1544-2447) against 2310 (2057-3263) chunks/s (+12 %); peak
// RSS 107 (105-113) against 107 (104-110) MB.
//
// All the reader's steps together (names moved into tags, immortal names,
// owning pointers set directly; bench_nbt has each step), the same tree
// built twice, once with the NBT library's sources of before the steps,
// `--run 4 bedrock 8 terrain`, eight interleaved pairs on the otherwise
// idle machine (load 1 to 3): whole run 515 ms (508-553) before, 471 ms
// (469-473) after, medians, i.e. 7953 against 8696 chunks/s (+9 %); without
// the first and the last area 9295 (8800-9778) against 10315 (10130-10831)
// chunks/s (+11 %); peak RSS 94 (93-96) against 94.5 (93-96) MB. The last
// step alone (six pairs, the same conditions): 451 against 468 ms, 10649
// against 10688 chunks/s without the first and the last area: no change
// that the spread shows.
//
// Results, Java 3837 -> Bedrock 1.20.80, chunks/s over the whole run (wall
// time includes start-up, level.dat and the final commit), median of three,
// on the 8-core virtual machine with nothing else running (its speed drifts
// by 10 to 20% over an hour, one thread the most):
//
//   world      threads   1     2     4     8    peak RSS MB at 8 threads
//   1 region           1819  3048  5953  7314     57
//   4 regions          1725  3144  6512  8771    125
//   16 regions         1661  3380  6796  9936    135
//
// Without the first and the last area (chunks/s): 1 thread 1667 to 2048,
// 8 threads 10,474 to 11,130. 1 to 8 threads: 4.0x (1 region), 5.1x (4),
// 6.0x (16) over whole runs; without the first and the last area 5.4x,
// 5.9x and 6.3x. An earlier series, on a faster hour of the machine, gave
// 5.5x for 16 regions: one thread gains the most from such an hour.
//
// Interleaved pairs (one thread, then eight) on a later day, 1 to 8 threads
// over the whole run:
//   noise,   16 regions: 4.98 to 6.90x (eight pairs, median 6.2)
//   terrain, 16 regions: 5.69 to 7.42x (six pairs, median 6.2)
//   terrain,  4 regions: 5.12 to 6.96x (median 5.6)
//   terrain,  1 region:  4.04 to 6.06x (median 5.0)
// The 8-thread runs keep within about 10% (16 regions 1.42 to 1.81 s); one
// thread varies by up to 50% between runs of the same world (one busy core
// of this virtual machine runs at a higher clock at some times than at
// others), and that alone moves the ratio. The blocks' compressibility
// makes no difference to it: terrain is cheaper for one thread and for
// eight alike.
//
// Why 8 threads give about 6 times one, not 8:
// - The output store runs beside the pool. Its background thread compresses
//   every table block it writes (zlib at the default level, as the format
//   asks) and took 1.2 s of processor time in a 1.6 s run at 8 threads; the
//   thread that writes the chunks into the store took another 0.5 s. With
//   one pool thread both run on cores that are otherwise idle; with eight
//   they take more than one of the eight cores from the pool, and the
//   compressing thread is then busy three quarters of the run.
// - Stage tasks take 10 to 20% longer at 8 threads (Parse 141 to 166 us,
//   Prepare 79 to 95 us): the pool is preempted by those threads and shares
//   the caches and memory bandwidth.
// - With the stores left out the same pool runs 7.5 times as fast on 8
//   threads as on 1.
// - Fixed costs: region files are read inside the Load stage (which runs
//   one at a time) while the pool waits, 48 reads of 13 MB for 16 regions
//   (the cache holds three such files); level.dat and the store's last
//   commit take 10 to 60 ms at the end. They weigh on the small worlds.
// - Areas run one after another, and the pool drains at the end of each.
//
// What brought it there, each measured alone at 8 threads:
// - a pool thread takes the chunks it parsed first, then chunks no thread
//   has parsed yet (AreaDelegator::takeTask): before, the Convert of a
//   chunk ran on the thread that parsed it one time in seven, and reading
//   and freeing its tree from another core made malloc and free about 15
//   times dearer (their lock instructions waited for the tree's cache
//   lines); the pool's processor time at 8 threads fell from 1.5 times that
//   of one thread to about the same: 16 regions about 1,900 to 1,620 ms;
// - an area allows twice as many tasks in flight as pool threads: a
//   converted chunk holds its place until the converter's thread stores it,
//   and with no more places than threads the pool waited while that thread
//   wrote: 4 to 5%;
// - whole files of 4 MB or more are read in four parts side by side (each
//   mapping its own pages of a new buffer): 4 regions 519 to 493 ms;
// - the file cache remembers missing files, so the entities file asked for
//   beside every chunk is not looked for on disk each time: Load 26 to
//   21.5 us at one thread;
// - level.dat and the last commit go before the wait that keeps the last
//   progress label 40 ms after the one before it (up to 41 ms at the end);
// - earlier: allocator heaps keep their free space (tuneMemoryAllocator),
//   whole-file buffers are mapped in one call, section writes take fewer
//   instructions, chunks are freed by the thread that made them, a thread
//   without a task watches for one for half a millisecond before it sleeps,
//   and the file cache lends a dropped file's buffer to the next one.
//
// Test database against the program's own (`--database-pairs 3`, 4-region
// terrain world to Bedrock 1.20.80 at 8 threads, the machine shared with six
// other builds, load average 27): test 1178 / 1374 / 1350, real 1031 / 971 /
// 829 chunks/s, medians 1350 and 971 (0.72). The real database costs more
// than the 10% aimed at: building its tables for the conversion and the
// longer per-id entry lists of the lookups (see blockdb_bench.cpp); to be
// measured again on a quiet machine.
//
// That comparison was not like for like: the test database knows only stone
// and water of the worlds' twenty blocks and turns the rest into air (9.6
// against 14.4 MB written; at one thread both run at the same speed, and
// the store's compressing thread spent 2.7 times as long on the real
// output). The pairs now take the test database with every block of the
// worlds added ("test-all"). Five pairs on the shared machine (load
// average 20 to 22): test-all 1039 / 1178 / 1244 / 1128 / 724, real 1041 /
// 1332 / 1423 / 1170 / 926 chunks/s, ratios 1.00 to 1.28, medians 1128 and
// 1170 (1.04). Building the tables happens before the timed run; it is
// measured in blockdb_bench.cpp.
//
// The lookups' property index (blockdb_bench.cpp), real database, before /
// after in interleaved runs (same load): 773 / 910, 940 / 1001, 946 / 980
// chunks/s, medians 940 and 980: within the noise for these worlds, whose
// palettes hold plain blocks that the handlers' caches look up once per
// section.
//
// Numeric input and its neighbour rules (`--rules-pairs <n>`): generated
// Java 1.12.2 worlds (DataVersion 1343, blocks as id and data: four
// sections of stone with ores, dirt, gravel and caves of air, water and
// lava, and a surface section of grass with snow, rows of stairs turning
// corners, fences, walls, panes, doors, double chests, redstone wire and
// double plants, about 1% of all blocks ruled by their neighbours) to
// Bedrock 1.20.80 at 8 threads with the program's own database, against
// the same database without "_tagModifiers" (VXL_BENCH_RULES=off: no tag
// gets a code, so no block asks for its neighbours). Interleaved pairs,
// chunks/s and their medians; the rules may cost at most 25%.
// With a database holding the numeric-input entries (given through
// VXL_BENCH_DATABASE_FILE), machine shared with other builds: three pairs at
// load average 16 to 20, rules 835 / 586 / 658 against 1120 / 790 / 811
// chunks/s; five pairs at load 9 to 13, rules 1182 / 1341 / 1078 / 1307 /
// 942 against 1124 / 1454 / 1533 / 1551 / 1048 chunks/s (ratios 0.70 to
// 1.05). Medians cost 19% both times. The output is larger with the rules
// (3.8 against 2.4 MB for one region): walls, doors and double plants then
// carry the states their neighbours give them, so the sub-chunk palettes
// hold more entries. A ruled block is bound again at every position (a
// clone, the 27 neighbours, its rules and a search of the layer's palette
// by states), which is where the time goes.
//
// Java output (4 regions, 1 / 8 threads): "1.18.2" 477 / 2885 chunks/s,
// "1.12.2" 883 / 3747. Its region files are edited one at a time in memory
// and written back whole when another is opened, so the converter stores
// converted chunks grouped by region file (ConverterWorker::
// kStoreGroupChunks). Stored as they came, the open file changed every few
// chunks: about 1,000 chunks/s at 8 threads, and 500 to 600 once the pool
// kept chunks on their threads, which finishes them less in order.
//
// Deflate through libdeflate (store blocks, region records, console
// streams) and store tables whose blocks are deflated on a pool beside the
// store's building thread (BedrockDatabase: one per core, up to eight),
// against the build before them (the same bench binary of that build with
// its own libraries). `--run 16 bedrock 8`, noise world, with
// VXL_BENCH_DATABASE=real VXL_BENCH_SCRIPTS=real, three interleaved pairs on
// the machine shared with seven other builds (load average 39 to 42, so the
// figures are far below those of a quiet machine):
//   converting run   before 41954 / 35735 / 37098 ms, after 24581 / 23028 /
//                    28332 ms: medians 37.1 against 24.6 s (442 against
//                    667 chunks/s, x1.51)
//   whole process    before 55.4 / 44.1 / 46.7 s, after 34.6 / 32.7 /
//                    39.5 s wall (start-up included): medians 46.7 against
//                    34.6 s (x1.35)
//   processor time   before 46.6 / 39.8 / 39.1 s, after 30.2 / 31.1 /
//                    36.8 s (user + system): medians 39.8 against 31.1 s
//   peak RSS         491-496 against 501-503 MB (blocks in flight and the
//                    threads' compressors); output 164.6 against 163.2 MB
// A profile of the after build (perf, same load): pool threads 61 % of the
// samples, the driver thread 24 % (most of it malloc while the database is
// parsed and its tables are built), the store's threads 15 %; libdeflate
// 8.6 % of all samples, malloc and free together about 27 %. What is left
// before 8,000 chunks/s is the database's start-up and the allocations, not
// the store.

// Where the time goes now, `--run 16 bedrock 6` and `--run 16 bedrock 1`
// with VXL_BENCH_DATABASE=real VXL_BENCH_SCRIPTS=real on cores 2-7, the
// machine shared with three other builds (load average 30 to 48, so that
// this process got a third to half of one core whatever its threads; wall
// times say nothing, processor time is the measure): the whole process took
// 39.7 s of processor time at 1 thread and 35.0 s at 6, so more threads cost
// no extra work. Of the 6-thread run (perf, by thread): the start-up on the
// main thread (database parse, its lookup and conversion tables) 22 %, the
// six pool threads 10 to 11 % each, the converter's thread that stores the
// chunks 5 %, the store's table thread and its eight compressing threads
// together 8 %. The pool, not the store, bounds the run now: each pool
// thread is twice as busy as the storing thread. In the pool: allocation
// about 20 % (malloc, free, and the heap's consolidation that a chunk's
// large objects set off), the output handlers' section writes 10 %, freeing
// the input trees 8 %, inflating the records 5 to 10 %, the scripts 5 %,
// the lookups through the database's tables 3 %.
//
// Page faults are dear on this virtual machine: appending 12 KB records to
// a growing 13 MB buffer took 600 to 1,000 us a record (three fresh pages),
// whether the buffer was reserved first or not. A Java world written by a
// conversion grew every region file's buffer from nothing; the file cache
// now hands the last edit's buffer to the next one. `--compare 3 <main's
// bench> "1.20.5 (Latest)" 6 <r4>` (Java to Java, 4 regions, own database
// and scripts, load about 30): this build 239 / 240 / 193, the build before
// 151 / 144 / 188 chunks/s, medians 239 against 151 (x1.59); processor time
// of the whole process 19.9 against 23.7 s (x0.84). Bedrock to Java
// (`bedrock-in` world of 4 regions, same conditions): medians 690 against
// 637 chunks/s (x1.08), processor time 15.4 against 16.8 s (x0.92).

// Start-up by the page. A profile of a run on a world without chunks (the
// whole process is then start-up) had a fifth of its samples on one store
// in malloc: the first write into fresh heap memory, i.e. the page faults of
// the database's tables growing the heap 4 KiB at a time (each fault is an
// exit of this virtual machine). Now tuneMemoryAllocator asks for
// transparent huge pages in the main thread's next 30 MiB of heap, the
// thread that loads the database does the same for its own
// (adviseHugePagesForThreadHeap), and the tree's node array (15 MB, a
// mapping of its own) is mapped in one step (prepareFreshBuffer). Each run
// now prints "start-up: database load <ms>, table set <ms>", processor
// time of the main thread. Against main's build (`--run-folder bedrock 6`,
// VXL_BENCH_DATABASE=real VXL_BENCH_SCRIPTS=real, cores 2-7, the machine
// shared with two other developers' builds and tests, load average 22 to
// 29, so that wall times follow the load more than the code):
//   world without chunks, three pairs: whole process 2.42 / 2.77 / 2.57 s
//     of processor time (user + system) before, 1.47 / 1.82 / 1.63 s after
//     (medians x0.63); wall 2.79 / 3.34 / 2.93 against 2.00 / 2.20 /
//     2.01 s; peak RSS 83.5 against 83.8 MB. Database load 85 to 250 ms, table set 350 to 680 ms
//     after (single runs on the loaded machine; the load alone was about
//     160 ms with the heap advised and before the node array was mapped,
//     85 to 150 ms after). The 0.4 s for both together is not reached:
//     the table set itself (entries, patterns and their indexes: half of it
//     malloc and free) is what is left.
//   JAVA_1_20_5 (1,473 chunks) to Bedrock, three pairs: whole process wall
//     4.30 / 4.14 / 4.18 s before, 3.69 / 3.38 / 4.07 s after (medians 4.18
//     against 3.69 s, x0.88); processor time 4.82 / 4.20 / 4.48 against
//     4.13 / 3.85 / 3.77 s (medians x0.86). Not the half asked for: the
//     rest of the start-up (process and library loading, the fixture's
//     scripts, the database's 15 MB inflated from the resource and written
//     out by the bench's set-up) and the run itself.
//   16 regions, three pairs: whole process 20.9 / 18.9 / 15.0 s wall
//     before, 16.8 / 18.7 / 19.4 s after; processor time 32.0 / 26.7 /
//     24.8 against 24.3 / 26.1 / 26.0 s (medians 26.7 against 26.0 s):
//     the same within the spread; peak RSS 231-240 against 234-243 MB (the
//     huge pages of the start-up heap). At 1 thread, two pairs (the last
//     run beside a build): 25.7 / 25.4 s before, 23.5 / 26.9 s after. So
//     the pool is where it was: 1,050 to 1,360 chunks/s at 6 threads on
//     this loaded machine, 1.5 to 1.8 ms of processor time a chunk, far
//     from 8,000 chunks/s; 6 threads got two to three cores' worth, so the
//     1 -> 6 ratio (about 1.5 to 1.7 by wall time) says nothing about the
//     code. On an idle machine 8 threads would need the pool's work per
//     chunk cut by about 40 % (see the profile above); the levers tried
//     here and measured without a gain: glibc without fast bins
//     (GLIBC_TUNABLES=glibc.malloc.mxfast=0: 23.6 / 24.9 / 25.7 s of
//     processor time against 26.4 / 23.8 / 26.0 s), larger thread caches
//     (tcache_count=2000: worse, 28.2 to 33.9 s) and huge pages for every
//     heap (glibc.malloc.hugetlb=1: 1.5 s less start-up, the run the same,
//     peak RSS +18 MB, so only the start-up threads ask for them).
// The Bedrock output is the same: bench/leveldbdigest.py (an outside
// reader of the store's tables and logs) gives 37,888 records, 59,347,122
// bytes, SHA-256 8695667...b7b89e2a8 for the 4-region world from main's
// build (twice) and from this one.
//
// Console output (`--run-folder-to ps3 6 <r4>`, 729 chunks in the console
// area) with each converted state's id and data worked out once per
// section entry (ChunkConsoleV8/V12::packedValue) instead of reading the
// state's text for every block, three pairs against main (load about 22):
// processor time of the run 5862 / 6867 / 6944 ms before, 5141 / 5113 /
// 4480 ms after (medians x0.74); 287 / 249 / 247 against 312 / 359 / 418
// chunks/s. The save archive differs between two runs of the same build,
// so it has no digest here; the console chunk tests, which read every
// written byte, pass unchanged.
//
// The pool at 6 threads once more (`--run 16 bedrock 6`, own database and
// scripts, cores 2-7, load average 14 to 18, perf with call graphs): the
// pool threads 75 % of the process's samples, the converter's thread and
// the store's threads 17 %, start-up 8 %. Of the pool's: Convert 37 % (the
// script's ConvertChunk call 7 %, the Bedrock section writes 9 %, freeing
// the input tree 9 %), Parse 16 % (building the tree 6.5 %, inflating 3.5
// %), Prepare 16 % (the intermediate chunk's section writes 7 %, decoding
// the input's sections 4 %), making the records on the pool thread 15 % (the
// output's palette tags 7 %, freeing the output tree 3 %), Clean 4 % (the
// script's collector step 2.6 %), Load 2.4 %, waiting for a task 5 %. Across
// them malloc and free take 13.5 % and the kernel 10 % (page faults, wake-ups,
// yields). No one step is large: the work is spread over the tag trees
// (built, walked and freed twice per chunk) and the section writes. The
// run's processor time at 6 threads is 19 to 24 s for 16,384 chunks (1.2
// to 1.5 ms a chunk); the whole process takes 18.7 to 22.1 s at 6 threads
// and 24.8 to 29.2 s at one (start-up included): more threads add no work.
// On an idle machine 8 fully used cores would therefore give at most about
// 5,500 to 6,500 chunks/s; 8,000 needs about a quarter less work per
// chunk, and the
// 1 -> 8 ratio follows the cores the pool really gets, which this shared
// machine does not show (6 threads got two to three cores' worth).
//
// Tried and not kept: the memory of the large chunk objects (input 66 KB,
// intermediate 34 KB, Bedrock output 21 KB) kept per thread for the next
// object of its size (class operator new and delete, six blocks a size).
// Three runs each of one binary with it on and off in turn: processor time
// 21.5 / 20.8 / 19.6 s on, 20.8 / 19.9 / 19.1 s off: no gain (the
// constructors' and destructors' walks of 256 sections stay; the
// allocator's own reuse of a just-freed block is as cheap).
//
// Kept: inflating with no size given starts from the room this thread's
// recent streams needed instead of four times the input. Chunk records of
// real worlds inflate 5 to 70 times (JAVA_1_20_5 median 8.7, JAVA_1_12_2
// median 43), so every one of them was inflated two or three times.
// bench_nbt BM_InflateJavaRecords (every zlib chunk record of both Java
// test worlds, one thread), three runs each in turn with main's NBT library
// swapped in (LD_LIBRARY_PATH), load 13 to 14: processor time per pass 34
// to 36 ms against 67 to 71 ms (x0.5). JAVA_1_12_2 (4,610 chunks) to
// Bedrock at 6 threads, five pairs against main (load 11 to 13): processor
// time of the whole process 3.75 against 3.87 s (medians, x0.97).
// Also kept: Parse inflates the records where they lie in the loaded bytes
// (no copy of each first), and converted chunks reach the converter's
// thread through one queue, the thread asked to store only when the queue
// was empty (before: one queued event, and often one wake-up, per chunk).
// 16 regions at 6 threads, five pairs against main (load 16 to 18): 2,106
// against 2,029 chunks/s, processor time 21.2 against 21.7 s (medians):
// within the spread; the noise world's records inflate one to one and gain
// nothing from the room. The output is the same: bench/leveldbdigest.py
// gives 151,552 records, 236,951,062 bytes, SHA-256 72ecef8a...3d0761 for
// the 16-region world from main's build and from this one; JAVA_1_20_5 and
// JAVA_1_12_2 at 1 thread give the same digests from both builds (at more
// threads the entities' ids follow the order in which chunks finish, so two
// runs of one build differ there).

// Start-up, the table set. A profile of the world without chunks (perf,
// call graphs) had the table set's time in the pattern indexes (30 %: every
// long list's states split into new arrays again at every level of the
// tree), the tags texts split into string lists for every entry twice (15
// %), record keys such as "meta_n" built for every lookup, version names
// read by the floating-point parser, and the by-name map's insert for every
// entry; the database load spent half its time making a byte array for
// every string it looked up in its pool. Now the index numbers each key and
// each pair once per list and splits on counts, a tags text is split and
// its tag codes packed once per load, a record's entries go into the by-name
// map once, the pool is an open-addressed table compared in place, and a
// "blocks" category of 4,096 records or more loads on up to four threads
// (runs of records in file order, added to the table in order afterwards;
// the long lists' indexes built side by side). Each run prints the table
// set's processor time for the whole process and the wall time of both.
// Against main's build, alternating runs, `--run-folder bedrock 6` with
// VXL_BENCH_DATABASE=real VXL_BENCH_SCRIPTS=real on cores 2-7, the machine
// shared with two other developers' builds and tests (load average 16 to
// 21), medians:
//   world without chunks, five pairs: database load 124 against 102 ms,
//     table set 482 against 278 ms of processor time (182 ms wall; main
//     builds it on one thread, so its processor time is its wall time);
//     load and set together 630 against 297 ms wall (single runs 172 to
//     406 ms); whole process 1.61 against 1.06 s wall, 1.20 against 0.98 s
//     of processor time; peak RSS 83 against 82 MB.
//   JAVA_1_20_5 (1,473 chunks) to Bedrock, five pairs: table set 559
//     against 322 ms of processor time (wall 183 to 229 ms); whole process
//     3.07 against 2.27 s wall (x0.74), 4.50 against 3.68 s of processor
//     time (x0.82); peak RSS 149 against 142 MB.
//   BEDROCK_R20_80 to Java 1.20.5, three pairs (the Bedrock-input set is
//     the larger one, 115,000 version records): table set 1,031 against
//     399 ms of processor time (227 ms wall); the whole run, 16 s of
//     processor time, the same within its spread.
// Every table answers as before: `bench_blockdb --digest-tables` (every
// entry of every lookup, render and conversion table, each family to eight
// output versions) gives the same digests for main's build and this one;
// the converted worlds are the same: regiondigest.py (an outside reader of
// region files) gives 3,107 chunks, SHA-256 14547140...35f4bfc4 for
// BEDROCK_R20_80 to Java from both builds, and leveldbdigest.py --list
// gives the same 9,266 records of JAVA_1_20_5 to Bedrock apart from its 359
// entity records ("actorprefix", "digp"), whose ids follow the order in
// which chunks finish and differ between two runs of main's build too.
//
// The input side of a Java chunk made cheaper: a tag that only its
// container holds is freed without atomic count updates; padded block
// indices unpack at a fixed width and are not zeroed before the decode
// writes them all; a new chunk's 256 section records are not reset a second
// time when it is parsed; the intermediate chunk finds a section's column
// heights from each column's top down instead of testing every block (a
// mispredicted branch per block in mixed sections); each pool thread keeps
// the buffer it inflates chunk records into. Against main's build, real
// database and scripts, runs in turn on the shared machine (load 17 to 24,
// other builds running), processor time of the run (RESULT's last field),
// medians (min to max):
//   `--run 16 bedrock 8`, two series of five pairs: 23.9 s (20.7-27.1)
//     against 22.2 s (19.3-24.4), and 19.2 s (18.0-21.2) against 17.7 s
//     (16.9-19.3): 7 to 8 % less. Peak RSS 258 (246-270) against 272
//     (250-291) MB and 268 (240-272) against 273 (266-283) MB: the spreads
//     overlap; at one thread (`--run 4 bedrock 1`, four pairs) 178 (176-181)
//     against 176 (174-180) MB, processor time 5.92 s (5.29-6.12) against
//     5.84 s (5.41-7.72).
//   Profile of `--run 4 bedrock 1` (perf, 700 Hz, one run each): samples
//     in the Parse stage 797 against 559, Prepare 580 against 299 (the
//     intermediate chunk's setSection 336 against 156), Clean 158 against
//     114; freeing input trees (Tag::~Tag) 530 against 525, of which
//     Tag::~Tag's own 292 against 218 while the allocator's free rose: what
//     is left of freeing a tree is mostly glibc's work on each freed block.
//     The allocator (malloc, _int_malloc, _int_free, malloc_consolidate,
//     unlink_chunk, sysmalloc) is still about a fifth of all samples.
// The output is the same at one thread: leveldbdigest.py gives the same
// digest for the 16-region noise world (151,552 records), JAVA_1_20_5
// (9,266) and JAVA_1_12_2 (23,448) to Bedrock from both builds, and
// regiondigest.py the same for JAVA_1_20_5 to Java 1.20.5 (1,578 chunks).

// The Bedrock output per chunk. A changed layer of a Bedrock chunk is now
// written from its states and indices straight into the chunk's bundle:
// each palette entry's bytes are made once per thread (a direct-mapped
// cache keyed by the state's shared text arrays, which the conversion
// table's state and its copies in every palette have in common) and copied
// from then on, instead of a tag tree per entry and sub-chunk that was
// then written and freed; the words are packed at a width fixed at compile
// time; the section write fills its bulk blocks with a table lookup per
// block (no branch on what each entry brings besides its index) and raises
// the heightmap once per column from its bytes. The tree of a
// layer is still built for tag() (the editor), and the tests hold the
// bytes written straight to those of that tree. Callgrind, the 1-region
// noise world to Bedrock at one pool thread with VXL_BENCH_DATABASE=real
// VXL_BENCH_SCRIPTS=real (exact counts, start-up included): whole process
// 6.886 G instructions before, 5.824 G after (-15 %); ChunkBedrock::
// serialize 641 M to 119 M (BlockStorage::writeBack's 552 M gone),
// packing 161 M to 72 M, freeing the output chunks 256 M to 50 M, the
// section writes 633 M to 362 M. `--compare 4 <main's bench> bedrock 6
// <r16>` on cores 2-7 shared with three other developers (load 21 to 23),
// medians: processor time of the whole process 17.5 s against 20.1 s
// (x0.87), 1,732 against 1,531 chunks/s. `--run-folder bedrock 8 <r16>`
// twice each beside a test run (load about 25): processor time of the run
// 16.9 / 16.6 s against 20.8 / 20.2 s (x0.82); peak RSS 265 / 275 against
// 279 / 283 MB (that load keeps more chunks in flight than a quiet
// machine). The output is the same: leveldbdigest.py at one thread gives
// 151,552 records, SHA-256 72ecef8a...3d0761 for the 16-region world and
// the digests of main's build for JAVA_1_20_5 (bf464c85...) and
// JAVA_1_12_2 (d2c1233a...). What is left of the section write is the
// first block of each palette entry (the table lookup, about 380
// instructions of its 1,600, and the palette's linear search), the fill
// (a few instructions a block) and the packing (four to five a block).
// The converter scripts on real content. On JAVA_1_20_5 to Bedrock at one
// thread, "ConvertChunk" and what it calls were 28 % of the instructions of
// the whole process (callgrind: 2.12 G of 7.57 G); the bridge's method
// calls 0.73 G, its property and method reads 0.61 G, new tags 0.30 G.
// Only about 170 of the world's 1,473 chunks hold block entities or
// entities, so most of that is the chunks that do. Three changes: the
// built-in scripts declare what they give for a chunk whose lists are all
// empty (ConvertChunkSkipsEmpty) and the converter makes that itself; the
// thread's collector steps only after a call was made; the bridge keeps,
// per class, what each key was found to be (method closure or property)
// and, per method closure, the method it found for each class and argument
// count, reads type names without making byte arrays, and finds metatables
// by meta-object address. Callgrind, same run: whole process 7.57 G before,
// 7.15 G after (-5.5 %); the script call 2.12 G to 1.85 G (-12 %), index
// reads 0.61 G to 0.42 G, the collector steps of Clean 106 M to 49 M.
// The noise world (`--run 1 bedrock 1`, callgrind, its making left out):
// 6.89 G before, 6.83 G after; the script call 399 M to 352 M (its cost is
// the chests, one chunk in eight).
// `--run 1 bedrock 8 entities` (50 mobs a chunk), two interleaved pairs,
// machine shared (load about 20): processor time 30.9 / 31.7 s before,
// 29.6 / 29.9 s after. Wall times of `--run 4 bedrock 8` spread by 40 %
// between runs and show nothing either way. Same output at one thread:
// leveldbdigest.py gives 9,266 records, SHA-256 bf464c85...c2faedd4 for
// JAVA_1_20_5 and 23,448 records, d2c1233a...a39c78a9 for JAVA_1_12_2 to
// Bedrock from both builds; regiondigest.py 3,107 chunks, 14547140...
// 35f4bfc4 for BEDROCK_R20_80 to Java 1.20.5.
// What is left there: each bridge call still goes through QVariant slots
// and QMetaMethod::invoke (about 4,500 instructions a call), each tag a
// script makes is a QObject (newInstance, 3,000), and with 50 mobs a chunk
// the Lua collector's traversal and the finalizers of pushed tags are about
// a quarter of the script's time.
// Peak memory of `--run 16 bedrock 8` (real database and scripts), what
// held it, sampled from /proc/self/smaps during runs and by counting the
// live blocks of 512 KB or more: the region file cache held four or five
// whole region files of 13 MB at once (three in its budget, a spare
// buffer and the one being read), the Bedrock store two in-memory tables
// of 8 MB (one filling, one being written out), and each pool thread's
// heap the chunks within five columns of the first open one. Now the
// cache's budget (32 MB) holds two region files (an area spans the
// corners of four, two in each column), and it drops the least recent
// before it reads the next into that one's buffer. Against main's build,
// `--run-folder bedrock 8` of the noise world r16, alternating, cores 2-7,
// the machine quiet: peak RSS 206 / 227 MB against 232 / 243 MB,
// processor time 16.9 / 16.5 s against 16.1 / 16.7 s. Same output:
// leveldbdigest.py gives 151,552 records, 236,951,062 bytes, SHA-256
// 72ecef8a...5f93de0761 for both builds at one thread (level.dat differs
// only in LastPlayed).
// Tried and left out: an in-memory table of 4 MB (about 10 MB less, but
// 17.4 / 17.0 against 16.5 / 16.4 s of processor time); an area starting
// chunks within four columns instead of five (about 10 MB less, but an
// owner that holds as many converted chunks as there are tasks in flight
// before it lets any go then waits for ever); a region cache of one file
// that read the other files' border chunks from disk one at a time (the
// one-at-a-time Load stage went from about 55 to 150 us per chunk: an
// area's columns cross two region files); huge pages for the pool
// threads' heaps (about 4 % less processor time, as the first area faults
// in fresh heap pages, but 8 to 30 MB more peak memory); no huge pages at
// all (about 20 MB less, at the start-up cost they were added against).

// All of the above together (the input side, the Bedrock output, the
// scripts and the file cache), against the build before them, on the
// otherwise idle machine (load from these runs only), `--run-folder
// bedrock 8` on the 16-region noise world, VXL_BENCH_DATABASE=real
// VXL_BENCH_SCRIPTS=real, four interleaved pairs:
//   whole run     before 2971 / 2854 / 2781 / 2761 ms, after 2287 / 2298 /
//                 2255 / 2164 ms: 5,510-5,930 against 7,130-7,570
//                 chunks/s; without the first and the last area 5,940-
//                 6,440 against 7,760-8,300
//   processor     before 20.6 / 20.0 / 19.7 / 19.4 s, after 15.5 / 15.7 /
//   time of run   15.3 / 14.8 s (x0.77)
//   peak RSS      before 225-246 MB, after 206-228 MB
// Three more runs of the after build alone: 2168 / 2123 / 2126 ms (7,560
// to 7,720 chunks/s over the whole run, 8,195 to 8,447 without the first
// and the last area), processor time 14.3 to 14.8 s, peak RSS 206 to 225
// MB. With glibc's per-thread cache raised (GLIBC_TUNABLES=
// glibc.malloc.tcache_count=1000) the same runs took 2296 to 2427 ms and
// 15.9 to 16.6 s: slower, not kept. Stage times of an after run (per run,
// 18,496 runs): load 23 us, parse 152 us, prepare 93 us, convert 303 us,
// clean 24 us (before: parse 168, prepare 171, convert 540, clean 40). The
// first area (1,024 chunks) still takes about 230 ms, where later ones of
// that size take about 130 ms: the pool threads' heaps grow and their
// fresh pages are faulted in and cleared; the 2,112 border cells are
// still loaded, parsed and prepared twice.
//
// Lookups and the bridge between scripts and native objects, against the
// build before them. Exact counts first: callgrind at one thread, `--run-
// folder bedrock 1` on the 1-region noise world, VXL_BENCH_DATABASE=real
// VXL_BENCH_SCRIPTS=real, instructions of the pool's runs (AreaProcessor::
// runTasks): 3,054 million before, 2,968 million after (-2.8 %).
// - Script calls (the chunks with a chest, one in eight): 352 against 283
//   million, 1.37 against 1.11 million instructions per call. Each call of
//   a native method from a script keeps its meta-method, parameter and
//   return types and their meta type ids with its call closure, so the
//   primitive converter answers without looking names up; property reads
//   keep the same per property; a constructor is called through the index
//   it was matched to (newInstance built and looked up its signature again:
//   3,000 instructions of every TagCompound.new); argument slots are made
//   only for the arguments a call passes. callMethod 116 against 88
//   million, object construction 51 against 26.
// - Block lookups (ConversionTable::find, about 213 a chunk): 79 against
//   71 million. The state's own name is the key where it is one (no copy of
//   bytes that every pool thread would count), and an id's versions come
//   from the table's own key index (open addressing, the first 16 bytes
//   held in the slot as two words) rather than the QHash: fewer dependent
//   loads, which the profile at 8 threads shows as the cost there.
// - Java chunks of the sectioned layout walk only the sections their list
//   holds: the walk over all 256 section records (63 KB, twice a chunk) was
//   three quarters of convertInput's own samples.
// Six threads on cores 2-7 of the shared machine (load average about 14,
// so the wall times are far from the idle machine's), the 16-region world,
// five interleaved pairs: processor time of the run before 19.7 / 20.3 /
// 19.9 / 20.8 / 20.6 s, after 21.0 / 20.8 / 18.8 / 18.9 / 18.1 s (medians
// 20.3 against 18.9 s); peak RSS 217-233 against 212-240 MB. The output is
// the same at one thread: leveldbdigest.py gives bf464c85... for
// JAVA_1_20_5 and d2c1233a... for JAVA_1_12_2 to Bedrock, 72ecef8a... for
// the 16-region world; regiondigest.py 7c4fcd08... for BEDROCK_R20_80 to
// 1.20.5 and 3ff2acc7... for JAVA_1_20_5 to 1.12.2, for both builds.
// Looked at and left: the table loads choose the output records once per
// added entry, and a record adds about one entry, so keeping that choice
// per record would save nothing.

// Waiting for work, the first area, the store's level (measured on a
// machine loaded by three other builds, load average 13 to 22, so wall
// times and processor times there say little; counts are steadier).
// A pool thread without a task used to watch for a change for half a
// millisecond with a yield between looks (a system call, dear on this
// virtual machine), and every task's start counted as a change, so each
// start sent every watching thread to the area's lock to search in vain.
// Now only an end (or a drop) counts. A shorter watch (50 us with a pause
// instruction between looks, then the sleep until an end wakes the thread)
// was tried: `perf stat`, `--run-folder bedrock
// 6` of the noise world r16, three alternating pairs against main's build:
// sched_yield calls 238,076 / 306,966 / 472,113 before, none after;
// context switches 140,990 / 171,994 / 291,685 before, 35,118 to 39,309
// after; futex calls 29,481 to 36,220 before, 62,719 to 68,992 after;
// processor time 17.9 / 18.5 / 20.4 s before, 19.3 / 19.5 / 19.9 s after
// (on the loaded machine a yield hands the core to other processes and
// costs this one nothing; that comparison wants a quiet machine). On the
// quiet machine at 8 threads, six alternating pairs of the same build with
// either wait, the short watch lost: whole run 2,260 to 2,580 ms against
// 2,036 to 2,293 ms with the half-millisecond yielding watch, processor
// time 13.8 to 15.7 s against 13.8 to 15.5 s. It was left out; the yielding
// watch stays, with the change count of ends only (five pairs against the
// build without either change: 1,991 to 2,124 ms against 2,006 to 2,121).
// The first area: in a profile at one thread (perf -F 1000), its 1,024
// chunks took 1,176 samples of the pool thread against 1,033 for a later
// area of 1,024; the difference is nearly all page faults, clear_page and
// sysmalloc (the pool thread's heap growing to 8 to 9 MB). At six threads
// the first Load of the run read its region file in 118 ms and the
// second file of the first column in 73 ms (fresh buffers), where later
// areas' new files took 4 to 15 ms, on the loaded machine; every other
// runner waits through the first. Each pool thread's script host takes 5
// to 18 ms of processor time: a runner now makes it the first time it has
// nothing to do (at the start, while the first file is read) rather than
// at its first Convert. Tried and left out: growing each runner's heap by
// 6 MB at that moment with its pages mapped in one call (page faults of
// the run 28,239 / 28,764 against 22,756 / 23,266, but peak RSS 234 / 236
// against 223 / 215 MB: some threads take over heaps that had room
// already, and the room mapped for them is never used).
// The store already deflates the blocks of a store it creates at level 1,
// the fastest (existing stores keep the default); below that only stored
// blocks remain. Border cells are still read, parsed and prepared twice:
// the scan gives each region's corner areas in turn, so consecutive areas
// share at most one edge, and keeping the edges for a later area would
// hold parsed and prepared chunks beyond the memory goal; reordering the
// areas would renumber the Bedrock entities. Output the same: leveldbdigest
// at one thread gives 72ecef8a...5f93de0761 for the noise world and
// bf464c85...c2faedd4 for JAVA_1_20_5.

// Allocations per chunk, counted at one pool thread (`--run-folder bedrock
// 1 <r1>`, VXL_BENCH_DATABASE=real VXL_BENCH_SCRIPTS=real, a probe on libc's
// malloc with call stacks): the whole process made 2,615,878 allocations,
// the pool thread about 1,650 a chunk. By source, share of the pool's: the
// input tree 47 % (tag blocks 64 % of those, the compounds' and lists'
// child vectors 36 %), the block states of the input palettes 12 % (the
// name and the properties text of every entry built anew), the Bedrock
// output 15 % (a state copied into a layer's palette for every entry, the
// sub-chunk trees, the finished records), the scripts' bridge about 10 %,
// the intermediate chunk, file paths and the stores' records the rest. By
// processor time at 6 threads (perf, 16 regions), malloc and free were
// 17.8 % of all samples, building and freeing the input trees 8 % of them.
// Now each pool thread keeps the states its palette entries gave (by name,
// properties text and waterlogged mark, at most 4,096): a repeated entry is
// a copy that shares its byte arrays. 2,444,937 allocations (-171,000, 167
// a chunk). Callgrind, the same run: 5.289 G instructions before, 5.205 G
// after (-1.6 %), the pool thread's 3.056 G to 2.977 G (-2.6 %), malloc's
// and free's own 755 M to 678 M, the palette reads 156 M to 122 M. 16
// regions at 6 threads, cores 2-7, nine rounds against main's build beside
// other builds (load 8 to 28): processor time of the run median 16.3 s
// (12.8 to 19.5) against 16.8 s (13.3 to 18.5), within the spread; peak
// RSS 205 to 234 MB against 207 to 242 MB. The same output at one thread:
// leveldbdigest.py 72ecef8a... (151,552 records) for the noise world and
// bf464c85... for JAVA_1_20_5 to Bedrock, regiondigest.py 7c4fcd08... for
// BEDROCK_R20_80 to 1.20.5 (3,058 chunks; main's build gives the same).
// Tried and left out: tags made in the blocks of tags the thread freed (a
// per-thread shelf of blocks by size, filled when a tree is freed whole):
// 1.95 M allocations instead of 2.44 M and 4 % fewer instructions
// (callgrind, 5.29 G to 5.09 G; malloc's and free's own 516 M to 327 M),
// but more processor time at 6 threads (20.0 / 20.4 / 18.6 s against 19.5 /
// 16.3 / 16.8 s without it, same binary, rounds in turn) and 6 to 30 MB
// more peak memory, probably because a tree built from blocks in the order the
// last tree freed them lies scattered, where the allocator, which merges
// a freed tree's blocks, hands out the next one in address order.

// The four changes above together (lookups and the script bridge, the
// palette states kept per thread, the change count of ends only with the
// early script hosts, the round trip's state pairs), against the build
// before them, on the quiet machine (nothing else running), `--run-folder
// bedrock 8` of the noise world r16, alternating: two blocks of six and
// seven pairs. Whole run 1,855 to 2,070 ms (median 1,906) and 1,965 to
// 2,098 ms (median 2,025: 8,090 chunks/s) against 1,900 to 2,234 (median
// 1,994) and 2,033 to 2,121 ms (median 2,091); processor time of the run
// 12.6 to 14.3 s against 13.0 to 14.3 s (medians 12.9 and 13.8 against 13.4
// and 14.3); peak RSS 203 to 231 MB against 202 to 228. One thread: 8.9 to
// 9.5 s against 9.4 to 9.8 s; four threads 2.31 and 2.42 s. So one to four
// threads gives 3.9 times, four to eight only 1.15: at eight threads the
// stages' summed time is 9.3 s over a 1.86 s run (five threads' worth of
// eight busy), and each run of a stage takes about a fifth longer than at
// four threads (parse 132 against 100 us, convert 247 against 214). The
// pool drains at the end of each of the 25 areas and waits on neighbours
// within them; the first area's 1,024 chunks take 185 ms where later ones
// of that size take about 100. Overlapping one area's end with the next
// one's start is the lever left for the threads' idle time.

// Where the idle time went, timed per runner at 6 and 8 threads (the waits
// of the runner loop, split by what the area looked like as the wait
// began): at 6 threads about 2 s of waits over a run, 1.5 to 1.8 s of them
// with every place in flight taken, and then 10.7 of the 12 places (22.7 of
// 24 with four per thread) held by converted chunks waiting for the
// worker's thread to store them. That thread was busy only 30 to 45 % of
// the run (50 us a chunk), but it is one thread among the pool's, the
// store's and the compressors', and falls behind by dozens of chunks at a
// time. Now the pool thread takes a converted chunk's records from its
// cell and moves the chunk on at once while fewer than 16 chunks per pool
// thread wait to be stored; beyond that it stays in flight until stored,
// as before. Quiet machine, alternating with the build before, seven pairs
// at 8 threads: 1,833 to 1,950 ms (median 1,880: 8,715 chunks/s) against
// 1,955 to 2,205 ms (median 2,003: 8,180); processor time 12.3 to 13.1 s
// against 13.3 to 14.3 s; peak RSS 208 to 220 MB against 201 to 227. Four
// threads 2.25 to 2.38 s against 2.50 to 2.66 s; one thread 8.3 to 10.8 s
// (median over the session's eleven runs 8.9 s) against 8.6 to 10.0 s, so
// one to eight threads is still about 4.7 times: one thread gains from the
// change too. JAVA_1_20_5 at 8 threads: 375 to 419 ms against 410 to 454.
// The same output at one thread (leveldbdigest.py 72ecef8a... for the
// noise world, 9a8c078a... for JAVA_1_20_5, d2c1233a... for JAVA_1_12_2;
// regiondigest.py 7c4fcd08... for BEDROCK_R20_80 to 1.20.5); the PS3 save
// of JAVA_1_12_2 holds the same 244 chunk records (its level.dat keeps the
// time of writing). Tried and left out: the next area's Load, Parse and
// Prepare taken by runners with nothing to do in the current area's tail
// (held before Convert): about 100 ms of the runners' work moved into idle
// time, the run 1 to 2 % shorter, within the spread, for more code; the
// same from the area's start: 20 % slower (the next area's region files
// push the current one's out of the file cache); a start window of eight
// columns more: no change, 10 to 25 MB more memory; a region cache that
// holds every file: slower, 385 MB; each runner's heap grown by 24 MB at
// once when the thread first runs tasks (glibc grows a thread's heap by
// what each request needs, one mprotect a step, which holds up every other
// thread's page faults; strace counts 9,960 of them in a run at 8 threads,
// 5,256 with the change): no faster, peak RSS 234 to 269 MB. Left: at 8
// threads many stage runs that take about 0.15 ms take 2 to 9 ms in the
// first area, and its first read waits 22 ms for the first region file.
// RESULT's last field now gives the time until the worker's finished (the
// output complete and durable, the closing label shown); the run's time
// also holds closing the worker (the script hosts, the tables) and the
// worlds, 40 to 70 ms. One block of this build alone, 1 and 8 threads in
// turn (four rounds, two runs at 8 per round): 1 thread 7.76 to 9.61 s
// (7.72 to 9.58 s to finished), 8 threads 1,651 to 1,752 ms (1,599 to
// 1,703): about 4.7 times over the run, 4.9 to finished.
//
// On another machine of the same kind (8 cores reported, one thread each),
// whose speed drifts by a third over tens of minutes with the host's load:
// the old build alone, 1 and 8 threads in turn, nine rounds: 1 thread 8.1
// to 11.7 s, 8 threads 1,697 to 1,975 ms, one to eight 4.5 to 6.1 times a
// round (median 4.95). Where the processor time goes at 8 threads (perf,
// 84,563 samples): the pool's threads 75 %, the store's 21 % (the block
// compressors 14 %: level 1 deflates the noise world's 236 MB of table
// blocks to 160 MB at about 160 MB/s a thread, the fastest the library
// has; the store's own thread 2.5 %; the worker's thread 4.5 %, a fifth of
// it the log's write and checksum). One to eight threads is then about
// (1 - 0.21) times the cores kept busy at 8 threads (6.3 to 7 of 8 in
// turn), which puts 5 times at the edge: only the store's share or the
// idle time moves it. Two changes: the store's CRC-32C with the crc32
// instruction (the worker's thread 1,257 to 1,153 ms busy at 1 thread,
// 679 to 610 at 8, medians of eight rounds), and the script hosts closed
// on their threads at once before the pool ends its threads one by one
// (deleting the processor at 8 threads 17 to 21 ms before, 8 to 13 ms
// after; 2 to 4 ms at 1 thread). Eight rounds alternating with the old
// build (1 thread, then two runs at 8, both builds each round), the machine
// slower by then: 8 threads 1,632 to 2,082 ms (median 1,798) against
// 1,676 to 2,042 (median 1,925), within a round 0.97 times the old (median
// of the rounds); 1 thread 8.9 to 12.3 s against 9.0 to 12.3 (within a
// round 1.00); one to eight 4.9 to 6.5 times a round (median 5.48) against
// 5.2 to 6.2 (5.39). Ten more rounds of the new build alone, slower still:
// 1 thread 10.4 to 14.7 s, 8 threads 1,920 to 2,327 ms (below 8,000 chunks/s
// in that phase), 5.3 to 6.8 times a round (median 5.83; 5.97 to
// finished). The slower the machine, the larger the ratio: one thread
// loses more than eight. Tried and left out: no log for a world being
// created (the worker's thread 578 to 472 ms busy, the run within the
// spread), two or four compressor threads instead of eight (within the
// spread), more pool threads than cores (10 and 12: slower, more processor
// time), freeing the second output version's tables on a thread of their
// own (48 to 51 ms against 31: the two threads take turns at the heap
// lock of the thread that built them). zlib's own deflate at level 1 with
// any strategy is slower than the library's level 1 on these blocks (45 to
// 85 MB/s).
//
// The same machine a day later, this build, three blocks of
// `--scaling-rounds` (6, 16 and 12 rounds): medians of 5.16, 5.00 and 5.57
// times a round, 8 threads 1,827, 1,878 and 1,916 ms. The last two pooled
// (28 rounds): one to eight 5.26 times (5.36 to finished), 12 rounds below
// 5 and the rest up to 7.4; 8 threads median 1,905 ms (8,600 chunks/s), 8
// of 56 runs above 2,048 ms. A 1-thread run alone takes 8.2 to 13.9 s.
// Cores busy during a run at 8 threads, in steps of 50 ms: 6.2 to 7.7 of
// 8, about 7.1. Where the pool's threads are off their core (sched_switch,
// one run, 3.35 s of 15.4 s of the threads' time): put aside for the
// store's threads 1.82 s; the area's lock 0.51 s (677 sleeps of about
// 0.8 ms, though a takeTask holds the lock about 1 us: a thread woken while
// every core is busy waits for one); the allocator's arena locks 0.37 s;
// waiting for work 0.37 s; the region file reads' helper threads 0.06 s.
// Tried and left out (alternating runs with and without):
// - region files read ahead on threads of the file cache's own (the
//   area's four files and the next area's, two at a time, handed to the
//   cache when the Load stage asks): 56 of 58 reads found their bytes
//   ready, but the run was no faster (8 threads, medians of 12 runs: 1,809 against
//   1,792 ms) and the highest peak grew from 241 to 280 MB; one file ahead:
//   no faster, 246 against 236 MB. With the world's pages dropped from the
//   page cache before each run: 1,632 against 1,750 ms (medians of six),
//   a gain only for files not yet in memory, at the cost in memory above;
// - the area's lock taken after up to 100 tries without sleeping: median
//   1,967 against 1,932 ms;
// - the block compressors' threads at nice 5 or 10: medians 1,782 and
//   1,804 against 1,774 ms.
// The machine is the limit here: the pool's work and the store's share the
// cores, and the time a thread waits goes to another thread's work.

#include "../tests/conversion/dbfixture.h"
#include "../tests/chunk/handlerfixture.h"
#include "benchchunks.h"

#include "testsupport.h"

#include "chunk/versioninfo.h"
#include "conversion/areaprocessor.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockdatabaseinstaller.h"
#include "scripting/converterscriptsinstaller.h"
#include "conversion/chunkrecordwriter.h"
#include "conversion/conversionmetatypes.h"
#include "conversion/converterworker.h"
#include "conversion/leveldatio.h"
#include "nbt/nbtparser.h"
#include "nbt/tagbyte.h"
#include "nbt/tagbytearray.h"
#include "nbt/tagcompound.h"
#include "nbt/tagdouble.h"
#include "nbt/tagfloat.h"
#include "nbt/tagintarray.h"
#include "nbt/tagint.h"
#include "nbt/taglist.h"
#include "nbt/taglong.h"
#include "nbt/taglongarray.h"
#include "nbt/tagstring.h"
#include "scripting/luascriptingconverters.h"
#include "services/memorytuning.h"
#include "world/bedrockworld.h"
#include "world/consoleworld.h"
#include "world/javaworld.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>

#include <cstdio>
#include <memory>

namespace {

// `mobs` mobs of a chunk's entities file (Java 1.17+ layout): a mix of
// plain and variant-carrying kinds, some named, some wearing armour.
TagCompound* makeEntities(int x, int z, int mobs, QRandomGenerator& rng)
{
    static const char* const kinds[] = {"minecraft:cow",    "minecraft:sheep",  "minecraft:villager",
                                        "minecraft:zombie", "minecraft:cat",    "minecraft:horse",
                                        "minecraft:item",   "minecraft:chicken"};
    auto* root = new TagCompound("");
    root->addChild(new TagInt("DataVersion", 3837));
    auto* position = new TagIntArray("Position");
    position->appendInt(quint32(x));
    position->appendInt(quint32(z));
    root->addChild(position);
    auto* list = new TagList("Entities");
    for (int i = 0; i < mobs; ++i) {
        auto* e = new TagCompound("");
        const char* kind = kinds[i % 8];
        e->addChild(new TagString("id", kind));
        auto* pos = new TagList("Pos");
        pos->addChild(new TagDouble("", x * 16 + rng.bounded(16.0)));
        pos->addChild(new TagDouble("", 64 + rng.bounded(8)));
        pos->addChild(new TagDouble("", z * 16 + rng.bounded(16.0)));
        e->addChild(pos);
        auto* rot = new TagList("Rotation");
        rot->addChild(new TagFloat("", float(rng.bounded(360.0))));
        rot->addChild(new TagFloat("", 0.0f));
        e->addChild(rot);
        auto* motion = new TagList("Motion");
        for (int k = 0; k < 3; ++k)
            motion->addChild(new TagDouble("", 0.0));
        e->addChild(motion);
        e->addChild(new TagFloat("Health", 10.0f));
        auto* uuid = new TagIntArray("UUID");
        for (int k = 0; k < 4; ++k)
            uuid->appendInt(rng.generate());
        e->addChild(uuid);
        if (i % 5 == 0)
            e->addChild(new TagString("CustomName", "{\"text\":\"Mob\"}"));
        const QByteArray k(kind);
        auto item = [](const char* name, const char* id) {
            auto* it = new TagCompound(name);
            it->addChild(new TagString("id", id));
            it->addChild(new TagInt("count", 1));
            return it;
        };
        if (k == "minecraft:sheep") {
            e->addChild(new TagByte("Color", qint8(rng.bounded(16))));
        } else if (k == "minecraft:villager") {
            auto* data = new TagCompound("VillagerData");
            data->addChild(new TagString("profession", "minecraft:farmer"));
            data->addChild(new TagInt("level", 2));
            data->addChild(new TagString("type", "minecraft:plains"));
            e->addChild(data);
        } else if (k == "minecraft:zombie") {
            auto* armor = new TagList("ArmorItems");
            armor->addChild(item("", "minecraft:iron_boots"));
            armor->addChild(new TagCompound(""));
            armor->addChild(new TagCompound(""));
            armor->addChild(item("", "minecraft:iron_helmet"));
            e->addChild(armor);
        } else if (k == "minecraft:cat") {
            e->addChild(new TagString("variant", "minecraft:calico"));
        } else if (k == "minecraft:horse") {
            e->addChild(new TagInt("Variant", 2 | (1 << 8)));
            e->addChild(item("SaddleItem", "minecraft:saddle"));
        } else if (k == "minecraft:item") {
            e->addChild(item("Item", "minecraft:cobblestone"));
        }
        list->addChild(e);
    }
    root->addChild(list);
    return root;
}

// Regions are laid out in a square (1, 2 x 2, 4 x 4).
bool makeWorld(const QString& dir, int regions, benchchunks::Fill fill, int mobs = 0)
{
    if (QFile::exists(dir + "/done"))
        return true;
    QDir(dir).removeRecursively();
    QRandomGenerator rng(regions);
    const int side = regions == 1 ? 1 : (regions == 4 ? 2 : 4);
    {
        JavaWorld world(dir, true);
        for (int rx = 0; rx < side; ++rx)
            for (int rz = 0; rz < side; ++rz)
                for (int x = rx * 32; x < rx * 32 + 32; ++x)
                    for (int z = rz * 32; z < rz * 32 + 32; ++z) {
                        std::unique_ptr<TagCompound> c(benchchunks::makeChunk(x, z, rng, fill));
                        const QByteArray rec = ChunkRecordWriter::javaRecord(NBTParser(false).serialize(c.get()));
                        if (!world.writeFile(ChunkRecordWriter::path(0, 0, x, z, 0), rec, true))
                            return false;
                        if (mobs > 0) {
                            std::unique_ptr<TagCompound> e(makeEntities(x, z, mobs, rng));
                            const QByteArray erec = ChunkRecordWriter::javaRecord(NBTParser(false).serialize(e.get()));
                            if (!world.writeFile(ChunkRecordWriter::path(0, 0, x, z, 1), erec, true))
                                return false;
                        }
                    }
        TagCompound level("");
        auto* data = new TagCompound("Data");
        data->addChild(new TagInt("DataVersion", 3837));
        data->addChild(new TagString("LevelName", "Bench"));
        level.addChild(data);
        if (!world.writeFile("level.dat", LevelDatIO::write(&level, versionInfoFromNumber(0, 3837)), true))
            return false;
    }
    QFile done(dir + "/done");
    return done.open(QIODevice::WriteOnly);
}

// A generated Java 1.12.2 chunk (see the head of this file). Blocks and
// Data: index y * 256 + z * 16 + x within a section, Data one nibble per
// block, the even index in the low nibble.
TagCompound* makeLegacyChunk(int cx, int cz, QRandomGenerator& rng)
{
    auto* root = new TagCompound("");
    root->addChild(new TagInt("DataVersion", 1343));
    auto* level = new TagCompound("Level");
    root->addChild(level);
    level->addChild(new TagInt("xPos", cx));
    level->addChild(new TagInt("zPos", cz));
    level->addChild(new TagLong("InhabitedTime", 0));
    auto* sections = new TagList("Sections");
    level->addChild(sections);
    QByteArray ids[5], data[5];
    for (int s = 0; s < 5; ++s) {
        ids[s] = QByteArray(4096, s < 4 ? char(1) : char(0));
        data[s] = QByteArray(2048, 0);
    }
    auto put = [&](int x, int y, int z, int id, int meta) {
        const int s = y >> 4, i = (y & 15) * 256 + z * 16 + x;
        ids[s][i] = char(id);
        char& n = data[s].data()[i / 2];
        n = char((i & 1) ? ((n & 0x0F) | (meta << 4)) : ((n & 0xF0) | (meta & 15)));
    };
    // Underground: clusters in stone.
    static const int ground[][2] = {{3, 0}, {13, 0}, {16, 0}, {15, 0}, {14, 0}, {1, 1}, {1, 3}, {1, 5},
                                    {0, 0}, {9, 0}, {11, 0}};
    for (int k = 0; k < 40; ++k) {
        const int* b = ground[rng.bounded(int(sizeof ground / sizeof ground[0]))];
        const int x0 = int(rng.bounded(16)), y0 = 1 + int(rng.bounded(62)), z0 = int(rng.bounded(16));
        for (int y = qMax(1, y0 - 1); y <= qMin(63, y0 + 1); ++y)
            for (int z = qMax(0, z0 - 1); z <= qMin(15, z0 + 1); ++z)
                for (int x = qMax(0, x0 - 1); x <= qMin(15, x0 + 1); ++x)
                    put(x, y, z, b[0], b[1]);
    }
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z)
            put(x, 0, z, 7, 0);
    // The surface: grass, then the ruled blocks in rows.
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z)
            put(x, 64, z, 2, 0);
    for (int x = 0; x < 16; ++x) {
        put(x, 65, 1, 53, x == 15 ? 3 : 2);          // stairs facing south, a corner at the end
        put(x, 65, 2, 53, int(rng.bounded(8)));      // stairs every way, top and bottom
        put(x, 65, 4, 85, 0);                        // a fence
        put(x, 65, 6, 139, 0);                       // a wall
        put(x, 65, 8, 102, 0);                       // a glass pane
        if (x % 3 == 0) {                            // doors
            put(x, 65, 10, 64, int(rng.bounded(8)));
            put(x, 66, 10, 64, 8 + int(rng.bounded(4)));
        }
        if (x % 4 < 2)                               // double chests facing north
            put(x, 65, 12, 54, 2);
        put(x, 65, 13, 55, 0);                       // redstone wire
        if (x % 2 == 0) {                            // double plants
            put(x, 65, 15, 175, int(rng.bounded(6)));
            put(x, 66, 15, 175, 8);
        }
        for (int z : {3, 5, 7, 9, 11, 14})
            if (rng.bounded(3) == 0)
                put(x, 65, z, 78, 0);                // snow on grass
    }
    for (int s = 0; s < 5; ++s) {
        auto* section = new TagCompound("");
        section->addChild(new TagByte("Y", qint8(s)));
        auto* blocks = new TagByteArray("Blocks");
        blocks->data = ids[s];
        section->addChild(blocks);
        auto* meta = new TagByteArray("Data");
        meta->data = data[s];
        section->addChild(meta);
        auto* sky = new TagByteArray("SkyLight");
        sky->data = QByteArray(2048, s < 4 ? char(0) : char(0xFF));
        section->addChild(sky);
        auto* block = new TagByteArray("BlockLight");
        block->data = QByteArray(2048, 0);
        section->addChild(block);
        sections->addChild(section);
    }
    auto* biomes = new TagByteArray("Biomes");
    biomes->data = QByteArray(256, char(1));
    level->addChild(biomes);
    auto* heights = new TagIntArray("HeightMap");
    for (int i = 0; i < 256; ++i)
        heights->appendInt(67);
    level->addChild(heights);
    level->addChild(new TagList("Entities"));
    level->addChild(new TagList("TileEntities"));
    return root;
}

// The 1.12.2 world of `regions` regions (laid out as makeWorld's).
bool makeLegacyWorld(const QString& dir, int regions)
{
    if (QFile::exists(dir + "/done"))
        return true;
    QDir(dir).removeRecursively();
    QRandomGenerator rng(1000 + regions);
    const int side = regions == 1 ? 1 : (regions == 4 ? 2 : 4);
    {
        JavaWorld world(dir, true);
        for (int x = 0; x < side * 32; ++x)
            for (int z = 0; z < side * 32; ++z) {
                std::unique_ptr<TagCompound> c(makeLegacyChunk(x, z, rng));
                const QByteArray rec = ChunkRecordWriter::javaRecord(NBTParser(false).serialize(c.get()));
                if (!world.writeFile(ChunkRecordWriter::path(0, 0, x, z, 0), rec, true))
                    return false;
            }
        TagCompound level("");
        auto* data = new TagCompound("Data");
        data->addChild(new TagInt("DataVersion", 1343));
        data->addChild(new TagString("LevelName", "Bench 1.12.2"));
        level.addChild(data);
        if (!world.writeFile("level.dat", LevelDatIO::write(&level, versionInfoFromNumber(0, 1343)), true))
            return false;
    }
    QFile done(dir + "/done");
    return done.open(QIODevice::WriteOnly);
}

qint64 procStatusKb(const char* key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.read(65536).split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).replace("kB", "").trimmed().toLongLong();
    return -1;
}

qint64 folderBytes(const QString& dir)
{
    qint64 n = 0;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        n += it.fileInfo().size();
    }
    return n;
}

VersionInfo target(const QString& name)
{
    if (name == "bedrock")
        return versionInfoFromName(EDITION_BEDROCK, "1.20.80 (Latest)");
    if (name == "ps3")
        return versionInfoFromName(EDITION_PS3, "TU73 (Latest)");
    return versionInfoFromName(EDITION_JAVA, name);
}

// Processor time of the whole process so far (every thread), in ms.
double processCpuMs(int who = RUSAGE_SELF)
{
    rusage r {};
    getrusage(who, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
}

// Processor time of the calling thread so far, in ms.
double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// The world folder of `regions` regions: "t<n>" for terrain, "r<n>" for noise.
QString worldDir(const QString& worlds, int regions, benchchunks::Fill fill)
{
    return worlds + (fill == benchchunks::Fill::Noise ? QStringLiteral("/r%1") : QStringLiteral("/t%1")).arg(regions);
}

// One conversion of the world folder `in` to `targetName` on `threads` pool
// threads. The output goes to a temporary folder that is removed after it,
// or to `keep` (which then stays).
int runOne(const QString& in, const QString& targetName, int threads, const QString& keep = QString())
{
    double loadCpuMs = 0; // the real database's load (VXL_BENCH_DATABASE=real)
    double loadWallMs = 0;
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    registerScriptingConverters();
    registerConversionEngineMetaTypes();
    HandlerFixture fx(QByteArrayLiteral("function ConvertChunk(compound, context) return compound end\n"
                                        "function ConvertLevel(context, root) return root end\n"));
    if (!fx.ok())
        return 2;
    // VXL_BENCH_DATABASE=real: the program's own database in place of the
    // test one (the script is the same identity script).
    if (qgetenv("VXL_BENCH_DATABASE") == "real") {
        // VXL_BENCH_DATABASE_FILE: a database file of another build in place
        // of the one built in.
        QByteArray bytes = BlockDatabaseInstaller::builtIn();
        if (qEnvironmentVariableIsSet("VXL_BENCH_DATABASE_FILE")) {
            QFile other(qEnvironmentVariable("VXL_BENCH_DATABASE_FILE"));
            if (!other.open(QIODevice::ReadOnly))
                return 2;
            bytes = other.readAll();
        }
        // VXL_BENCH_RULES=off: the same database without its neighbour rules.
        if (qgetenv("VXL_BENCH_RULES") == "off") {
            std::unique_ptr<TagCompound> root(NBTParser(false).parse(bytes));
            auto named = [](TagCompound* c, const char* name) -> TagCompound* {
                for (int i = 0; c && i < c->childCount; ++i) {
                    if (c->child(i)->name == name && c->child(i)->type == Tag::COMPOUND)
                        return static_cast<TagCompound*>(c->child(i));
                }
                return nullptr;
            };
            TagCompound* blocks = named(named(root.get(), "data"), "blocks");
            if (!blocks)
                return 2;
            for (int i = blocks->childCount - 1; i >= 0; --i) {
                if (blocks->child(i)->name == "_tagModifiers")
                    blocks->removeChild(i);
            }
            bytes = NBTParser(false).serialize(root.get());
        }
        QFile db(BlockDatabase::databasePath());
        if (!db.open(QIODevice::WriteOnly | QIODevice::Truncate) || db.write(bytes) <= 0)
            return 2;
        db.close();
        const double before = threadCpuMs();
        QElapsedTimer loadWall;
        loadWall.start();
        BlockDatabase::instance()->load();
        loadCpuMs = threadCpuMs() - before;
        loadWallMs = double(loadWall.nsecsElapsed()) / 1e6;
    }
    // VXL_BENCH_DATABASE=test-all: the test database with one plain entry for
    // each block the worlds hold, so that, as with the real database, every
    // block converts (the test database alone turns all but stone and water
    // into air, and writes a third less).
    if (qgetenv("VXL_BENCH_DATABASE") == "test-all") {
        using namespace nbtbuild;
        Node database = dbfixture::database();
        Node& blocks = database.kids[0].kids[0];
        for (const char* name : benchchunks::kBlocks) {
            if (qstrcmp(name, "stone") == 0 || qstrcmp(name, "water") == 0)
                continue;
            const QByteArray id(name);
            blocks.kids.append(C(id, {dbfixture::E({S("tags", "solid"), S("opaque", "all"), B("solid", 1),
                                                    C("j", {V("1343", "minecraft:" + id)}),
                                                    C("b", {V("100", id)})})}));
        }
        if (!dbfixture::install(fx.workingDir, encode(database)))
            return 2;
        BlockDatabase::instance()->load();
    }
    // VXL_BENCH_SCRIPTS=real: the program's own converter scripts in place of
    // the identity script (with VXL_BENCH_DATABASE=real for their item table).
    if (qgetenv("VXL_BENCH_SCRIPTS") == "real") {
        QDir(fx.scriptsDir).removeRecursively();
        if (ConverterScriptsInstaller::install(fx.scriptsDir) != ConverterScriptsInstaller::Installed)
            return 2;
    }
    const QString out = keep.isEmpty()
        ? QDir::tempPath() + QStringLiteral("/vxl_bench_out_%1").arg(QCoreApplication::applicationPid())
        : keep;
    QDir(out).removeRecursively();
    const VersionInfo version = target(targetName);

    qint64 busyNs = 0;
    QElapsedTimer wall;
    QVector<qint64> areaStarts;          // ms at each Sections
    QVector<quint64> chunksAtArea;       // converted chunks then
    std::atomic<bool> done {false};
    ErrorStatus status;
    quint64 converted = 0;
    double cpuAtStart = 0;
    qint64 finishedAtMs = 0; // when finished() came
    {
        // A Bedrock world folder (its "db"), a PlayStation 3 save folder
        // (its "GAMEDATA") or a Java one.
        std::unique_ptr<WorldAccess> inputWorld;
        if (QFileInfo::exists(in + QStringLiteral("/db")))
            inputWorld.reset(new BedrockWorld(in, false));
        else if (QFileInfo::exists(in + QStringLiteral("/GAMEDATA")))
            inputWorld.reset(new ConsoleWorld(in, WorldAccess::PS3, false));
        else
            inputWorld.reset(new JavaWorld(in, false));
        WorldAccess& input = *inputWorld;
        std::unique_ptr<WorldAccess> output;
        ConsoleWorld* console = nullptr;
        ConversionOptions options;
        if (version.edition == EDITION_BEDROCK) {
            output.reset(new BedrockWorld(out, true));
        } else if (version.edition == EDITION_PS3) {
            // A console world has no heights below 0: the worlds' filled
            // sections are raised into its range.
            QDir().mkpath(out);
            output.reset(console = new ConsoleWorld(out, WorldAccess::PS3, true));
            options.raise = true;
        } else {
            output.reset(new JavaWorld(out, true));
        }
        const double beforeTables = threadCpuMs();
        const double processBeforeTables = processCpuMs();
        QElapsedTimer tablesWall;
        tablesWall.start();
        ConverterWorker worker(&input, output.get(), version, options);
        const double tablesWallMs = double(tablesWall.nsecsElapsed()) / 1e6;
        // The table set's processor time is that of the process: a large
        // category loads on several threads.
        std::fprintf(stderr,
                     "start-up: database load %.0f ms, table set %.0f ms (processor time; the set's own "
                     "thread %.0f ms); wall %.0f and %.0f ms\n",
                     loadCpuMs, processCpuMs() - processBeforeTables, threadCpuMs() - beforeTables, loadWallMs,
                     tablesWallMs);
        QObject::connect(&worker, &ConverterWorker::progressUpdate, &worker,
                         [&](ConverterWorker::ProgressStat s, const QVariant&) {
                             if (s == ConverterWorker::Sections) {
                                 areaStarts << wall.elapsed();
                                 chunksAtArea << worker.chunksConverted();
                             }
                         },
                         Qt::DirectConnection);
        QObject::connect(&worker, qOverload<ErrorStatus>(&ConverterWorker::finished), &worker,
                         [&](const ErrorStatus& s) {
                             status = s;
                             finishedAtMs = wall.elapsed();
                         },
                         Qt::DirectConnection);
        QObject::connect(&worker, qOverload<>(&ConverterWorker::finished), &worker, [&]() { done = true; },
                         Qt::DirectConnection);
        // The driver's busy time: the clock of its thread at the end.
        QObject::connect(&worker, qOverload<>(&ConverterWorker::finished), &worker, [&]() {
            timespec ts {};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            busyNs = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        }, Qt::DirectConnection);
        // Wait without spinning: the loop ends when finished() arrives here.
        QEventLoop loop;
        QObject::connect(&worker, qOverload<>(&ConverterWorker::finished), &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        wall.start();
        cpuAtStart = processCpuMs();
        worker.waitForWorlds();
        if (!done)
            loop.exec();
        converted = worker.chunksConverted();
        // A console save is one archive file, written whole at the end.
        if (console && status.code == 1 && !console->writeSave(out + QStringLiteral("/GAMEDATA")))
            status = ErrorStatus(0, QStringLiteral("the console save could not be written"));
        if (qEnvironmentVariableIsSet("VXL_BENCH_AREAS")) {
            static const char* const names[] = {"-", "load", "parse", "prepare", "light", "render", "convert", "clean"};
            for (int s = 1; s < 8; ++s) {
                const qint64 runs = worker.processor()->stageRuns[s].load();
                if (runs > 0)
                    std::fprintf(stderr, "%s: %lld runs, %.1f us each, %.0f ms in all\n", names[s],
                                 static_cast<long long>(runs),
                                 double(worker.processor()->stageNanos[s].load()) / 1000.0 / double(runs),
                                 double(worker.processor()->stageNanos[s].load()) / 1e6);
            }
        }
    }
    const qint64 ms = qMax<qint64>(1, wall.elapsed());
    const double cpuMs = processCpuMs() - cpuAtStart;
    const qint64 outBytes = folderBytes(out);
    if (keep.isEmpty())
        QDir(out).removeRecursively();
    if (status.code != 1) {
        std::fprintf(stderr, "conversion failed: %s\n", qPrintable(status.message));
        return 1;
    }
    if (qEnvironmentVariableIsSet("VXL_BENCH_AREAS")) {
        for (int i = 0; i < areaStarts.size(); ++i)
            std::fprintf(stderr, "area %d at %lld ms, %llu chunks\n", i, static_cast<long long>(areaStarts.at(i)),
                         static_cast<unsigned long long>(chunksAtArea.at(i)));
    }
    // Without the first and the last area.
    double inner = 0;
    if (areaStarts.size() >= 3) {
        const qint64 innerMs = qMax<qint64>(1, areaStarts.last() - areaStarts.at(1));
        inner = double(chunksAtArea.last() - chunksAtArea.at(1)) * 1000.0 / double(innerMs);
    }
    std::printf("RESULT %llu %lld %.1f %lld %lld %lld %.0f %lld\n", static_cast<unsigned long long>(converted),
                static_cast<long long>(ms), inner, static_cast<long long>(procStatusKb("VmHWM:") / 1024),
                static_cast<long long>(outBytes), static_cast<long long>(busyNs / 1000000), cpuMs,
                static_cast<long long>(finishedAtMs));
    return 0;
}

} // namespace

// The Bedrock input world of `regions` regions, made by a child process
// when missing (one conversion per process); empty when that failed.
QString bedrockWorld(const QString& worlds, int regions)
{
    const QString dir = worlds + QStringLiteral("/b%1").arg(regions);
    if (QFile::exists(dir + "/done"))
        return dir;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {"--make-bedrock", QString::number(regions)});
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !QFile::exists(dir + "/done")) {
        std::fprintf(stderr, "the %d-region Bedrock world could not be made\n", regions);
        return QString();
    }
    return dir;
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0.0 : v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2;
}

// Runs `program` (this bench when empty) with `arguments`, the variables of
// `env` added to this process's own, and waits for it; its error output
// goes to ours. The fields of its RESULT line (chunks, ms, ...), or empty
// when it crashed, failed or printed none.
QList<QByteArray> resultOfRun(const QStringList& arguments, const QList<QPair<QString, QString>>& env = {},
                              const QString& program = QString())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& variable : env)
        environment.insert(variable.first, variable.second);
    p.setProcessEnvironment(environment);
    p.start(program.isEmpty() ? QCoreApplication::applicationFilePath() : program, arguments);
    p.waitForFinished(-1);
    const QByteArray text = p.readAllStandardOutput();
    const int at = text.indexOf("RESULT ");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || at < 0) {
        std::fprintf(stderr, "run %s failed: %s, exit code %d%s\n", qPrintable(arguments.join(' ')),
                     p.exitStatus() == QProcess::NormalExit ? "exited" : "crashed", p.exitCode(),
                     at < 0 ? ", no RESULT line" : "");
        return {};
    }
    return text.mid(at + 7).trimmed().split(' ');
}

// Chunks per second of a RESULT line's fields; -1 for a failed run.
double chunksPerSecond(const QList<QByteArray>& f)
{
    return f.size() < 2 ? -1 : f.at(0).toDouble() * 1000.0 / f.at(1).toDouble();
}

// `--compare <pairs> <other bench_converter> <target> <threads> <world
// folder>`: interleaved runs of this build and another build's bench (its
// `--run-folder`, which every build since that option has), the order
// turning at every pair. Per run: chunks/s of the converting run and the
// processor time of the whole process (every thread, start-up included),
// which follows the work where wall time follows the machine's load.
int compare(const QStringList& args)
{
    const int pairs = args.at(2).toInt();
    const QString other = args.at(3);
    const QStringList runArgs {"--run-folder", args.at(4), args.at(5), args.at(6)};
    auto runWith = [&](const QString& program, double* rate, double* processCpu) {
        const double before = processCpuMs(RUSAGE_CHILDREN);
        QElapsedTimer whole;
        whole.start();
        const QList<QByteArray> f = resultOfRun(runArgs, {}, program);
        *processCpu = processCpuMs(RUSAGE_CHILDREN) - before;
        if (f.isEmpty()) {
            std::fprintf(stderr, "run of %s failed\n", qPrintable(program));
            return false;
        }
        *rate = chunksPerSecond(f);
        std::printf("  %s: %.0f chunks/s, run %s ms, whole process %lld ms, processor %.0f ms\n",
                    program == other ? "other" : "this ", *rate, f.at(1).constData(),
                    static_cast<long long>(whole.elapsed()), *processCpu);
        std::fflush(stdout);
        return true;
    };
    QVector<double> thisRate, otherRate, thisCpu, otherCpu;
    for (int i = 0; i < pairs; ++i) {
        QFile load("/proc/loadavg");
        const QByteArray average = load.open(QIODevice::ReadOnly) ? load.readLine().split(' ').value(0) : "?";
        std::printf("pair %d (load average %s)\n", i + 1, average.constData());
        for (int k = 0; k < 2; ++k) {
            const bool mine = (i + k) % 2 == 0;
            double rate = 0, cpu = 0;
            if (!runWith(mine ? QCoreApplication::applicationFilePath() : other, &rate, &cpu))
                continue;
            (mine ? thisRate : otherRate) << rate;
            (mine ? thisCpu : otherCpu) << cpu;
        }
    }
    std::printf("median: this %.0f chunks/s, processor %.0f ms; other %.0f chunks/s, processor %.0f ms "
                "(speed x%.2f, processor time x%.2f)\n",
                median(thisRate), median(thisCpu), median(otherRate), median(otherCpu),
                median(thisRate) / qMax(1.0, median(otherRate)), median(thisCpu) / qMax(1.0, median(otherCpu)));
    return 0;
}

int main(int argc, char** argv)
{
    // As the application does (peak memory is part of what is measured).
    tuneMemoryAllocator();
    // A private home: the fixture points the working-directory setting at a
    // folder of its own, never at the user's.
    vxltest::prepareEnvironment();
    // Grid entries hold pixmaps: a GUI application, on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    const QString worlds = QCoreApplication::applicationDirPath() + "/converter_worlds";
    // `--run-folder <target> <threads> <world folder>`: one run of a world
    // that is already there (Java Edition, Bedrock, or a PlayStation 3 save
    // folder with its GAMEDATA, such as the output of a "ps3" run).
    if (args.size() == 5 && args.at(1) == "--run-folder")
        return runOne(args.at(4), args.at(2), args.at(3).toInt());
    // `--run-folder-to <target> <threads> <world folder> <output folder>`:
    // the same, keeping the output (for checking it with other tools).
    if (args.size() == 6 && args.at(1) == "--run-folder-to")
        return runOne(args.at(4), args.at(2), args.at(3).toInt(), args.at(5));
    if (args.size() == 7 && args.at(1) == "--compare")
        return compare(args);
    // `--make-bedrock <regions>`: the Bedrock input world of that size (the
    // noise world converted to Bedrock 1.20.80 once, kept with a "done" mark).
    if (args.size() == 3 && args.at(1) == "--make-bedrock") {
        const int regions = args.at(2).toInt();
        const QString java = worldDir(worlds, regions, benchchunks::Fill::Noise);
        const QString dir = worlds + QStringLiteral("/b%1").arg(regions);
        if (!makeWorld(java, regions, benchchunks::Fill::Noise))
            return 2;
        QDir(dir).removeRecursively();
        const int made = runOne(java, QStringLiteral("bedrock"), QThread::idealThreadCount(), dir);
        if (made != 0)
            return made;
        QFile done(dir + "/done");
        return done.open(QIODevice::WriteOnly) ? 0 : 2;
    }
    if ((args.size() == 5
         || (args.size() == 6
             && (args.at(5) == "terrain" || args.at(5) == "entities" || args.at(5) == "legacy"
                 || args.at(5) == "bedrock-in")))
        && args.at(1) == "--run") {
        const int regions = args.at(2).toInt();
        if (args.size() == 6 && args.at(5) == "bedrock-in") {
            const QString in = bedrockWorld(worlds, regions);
            if (in.isEmpty())
                return 2;
            return runOne(in, args.at(3), args.at(4).toInt());
        }
        if (args.size() == 6 && args.at(5) == "legacy") {
            const QString in = worlds + QStringLiteral("/l%1").arg(regions);
            if (!makeLegacyWorld(in, regions))
                return 2;
            return runOne(in, args.at(3), args.at(4).toInt());
        }
        const auto fill = args.size() == 6 ? benchchunks::Fill::Terrain : benchchunks::Fill::Noise;
        const int mobs = args.size() == 6 && args.at(5) == "entities" ? 50 : 0;
        const QString in = mobs ? worlds + QStringLiteral("/e%1").arg(regions) : worldDir(worlds, regions, fill);
        if (!makeWorld(in, regions, fill, mobs))
            return 2;
        return runOne(in, args.at(3), args.at(4).toInt());
    }

    // `--rules-pairs <n>`: n interleaved pairs of the 4-region 1.12.2 world
    // to Bedrock 1.20.80 at 8 threads with the program's own database, with
    // and without its neighbour rules (alternating which goes first);
    // chunks/s of both, their medians and the cost of the rules.
    if (args.size() == 3 && args.at(1) == "--rules-pairs") {
        const QString in = worlds + QStringLiteral("/l4");
        if (!makeLegacyWorld(in, 4))
            return 2;
        auto runWith = [&](bool rules) -> double {
            return chunksPerSecond(resultOfRun({"--run", "4", "bedrock", "8", "legacy"},
                                               {{"VXL_BENCH_DATABASE", "real"},
                                                {"VXL_BENCH_RULES", rules ? "on" : "off"}}));
        };
        QVector<double> with, without;
        for (int i = 0; i < args.at(2).toInt(); ++i) {
            double w = 0, o = 0;
            if (i % 2 == 0) {
                w = runWith(true);
                o = runWith(false);
            } else {
                o = runWith(false);
                w = runWith(true);
            }
            std::printf("pair %d: rules %.0f, no rules %.0f chunks/s (%.2f)\n", i + 1, w, o, w / o);
            std::fflush(stdout);
            with << w;
            without << o;
        }
        const double cost = 1.0 - median(with) / median(without);
        std::printf("median: rules %.0f, no rules %.0f chunks/s; the rules cost %.0f%% (at most 25%% allowed)\n",
                    median(with), median(without), 100.0 * cost);
        return cost <= 0.25 ? 0 : 1;
    }

    // `--scaling-rounds <n> <world folder>`: n rounds of the world to Bedrock
    // with the program's own database and scripts, each one run at one
    // thread and two at eight, in that order: the machine's speed drifts
    // over minutes, so the ratio is taken within a round. Prints each round,
    // then the medians of the times and of the rounds' ratios, over the
    // whole run and up to the worker's finished.
    if (args.size() == 4 && args.at(1) == "--scaling-rounds") {
        struct Run
        {
            double ms = 0;
            double finishedMs = 0;
        };
        auto runAt = [&](int threads, Run& run) {
            const QList<QByteArray> f =
                resultOfRun({"--run-folder", "bedrock", QString::number(threads), args.at(3)},
                            {{"VXL_BENCH_SCRIPTS", "real"}, {"VXL_BENCH_DATABASE", "real"}});
            if (f.size() < 8)
                return false;
            run.ms = f.at(1).toDouble();
            run.finishedMs = f.at(7).toDouble();
            return true;
        };
        QVector<double> one, eight, ratio, ratioFinished;
        for (int i = 0; i < args.at(2).toInt(); ++i) {
            Run a, b, c;
            if (!runAt(1, a) || !runAt(8, b) || !runAt(8, c)) {
                std::fprintf(stderr, "round %d: a run failed\n", i + 1);
                return 1;
            }
            const double eightMs = (b.ms + c.ms) / 2, eightFinished = (b.finishedMs + c.finishedMs) / 2;
            one << a.ms;
            eight << b.ms << c.ms;
            ratio << a.ms / eightMs;
            ratioFinished << a.finishedMs / eightFinished;
            std::printf("round %d: 1 thread %.0f ms, 8 threads %.0f and %.0f ms: %.2f times (%.2f to finished)\n",
                        i + 1, a.ms, b.ms, c.ms, ratio.last(), ratioFinished.last());
            std::fflush(stdout);
        }
        std::printf("median: 1 thread %.0f ms, 8 threads %.0f ms; one to eight %.2f times a round (%.2f to "
                    "finished)\n",
                    median(one), median(eight), median(ratio), median(ratioFinished));
        return 0;
    }

    // `--world-pairs <n> <world folder> <database file>`: n interleaved pairs
    // of a world folder (Bedrock or Java) to Java 1.20.5 at 8 threads with
    // the program's own scripts, once with this build's database and once
    // with the database file given (another build's); wall times of both,
    // their medians and the difference. With the database of the build
    // before the rules that Bedrock input and leaves carry, the difference
    // is what those rules cost on a real world.
    if (args.size() == 5 && args.at(1) == "--world-pairs") {
        // Wall time follows the machine's load; the CPU time of the run (all
        // its threads) follows the work.
        QVector<double> ownCpu, otherCpu;
        auto runWith = [&](bool own) -> double {
            const double cpuBefore = processCpuMs(RUSAGE_CHILDREN);
            QList<QPair<QString, QString>> env {{"VXL_BENCH_SCRIPTS", "real"}, {"VXL_BENCH_DATABASE", "real"}};
            if (!own)
                env.append({"VXL_BENCH_DATABASE_FILE", args.at(4)});
            const QList<QByteArray> f = resultOfRun({"--run-folder", "1.20.5 (Latest)", "8", args.at(3)}, env);
            (own ? ownCpu : otherCpu) << processCpuMs(RUSAGE_CHILDREN) - cpuBefore;
            return f.size() < 2 ? -1 : f.at(1).toDouble();
        };
        QVector<double> own, other;
        for (int i = 0; i < args.at(2).toInt(); ++i) {
            double a = 0, b = 0;
            if (i % 2 == 0) {
                a = runWith(true);
                b = runWith(false);
            } else {
                b = runWith(false);
                a = runWith(true);
            }
            std::printf("pair %d: this database %.0f ms (CPU %.0f ms), the other %.0f ms (CPU %.0f ms)\n", i + 1, a,
                        ownCpu.last(), b, otherCpu.last());
            std::fflush(stdout);
            own << a;
            other << b;
        }
        std::printf("median: this database %.0f ms, the other %.0f ms (%+.0f%%); CPU %.0f and %.0f ms (%+.0f%%)\n",
                    median(own), median(other), 100.0 * (median(own) / median(other) - 1.0), median(ownCpu),
                    median(otherCpu), 100.0 * (median(ownCpu) / median(otherCpu) - 1.0));
        return 0;
    }

    // `--entities <n>`: n interleaved pairs of the 1-region terrain world to
    // Bedrock 1.20.80 at 8 threads with the program's own scripts and
    // database, without entities and with 50 mobs in every chunk; chunks/s
    // of both and their medians.
    if (args.size() == 3 && args.at(1) == "--entities") {
        auto runWith = [&](const char* world) -> double {
            return chunksPerSecond(resultOfRun({"--run", "1", "bedrock", "8", world},
                                               {{"VXL_BENCH_SCRIPTS", "real"}, {"VXL_BENCH_DATABASE", "real"}}));
        };
        QVector<double> blocks, mobs;
        for (int i = 0; i < args.at(2).toInt(); ++i) {
            const bool blocksFirst = i % 2 == 0;
            const double a = runWith(blocksFirst ? "terrain" : "entities");
            const double b = runWith(blocksFirst ? "entities" : "terrain");
            const double bl = blocksFirst ? a : b, en = blocksFirst ? b : a;
            std::printf("pair %d: blocks only %.0f, 50 mobs a chunk %.0f chunks/s\n", i + 1, bl, en);
            std::fflush(stdout);
            // A failed run (-1) is reported above and kept out of the medians.
            if (bl > 0)
                blocks << bl;
            if (en > 0)
                mobs << en;
        }
        std::printf("median: blocks only %.0f, 50 mobs a chunk %.0f chunks/s\n", median(blocks), median(mobs));
        return 0;
    }

    // `--database-pairs <n>`: n interleaved pairs of the 4-region terrain
    // world to Bedrock 1.20.80 at 8 threads, the test database with the
    // worlds' blocks added ("test-all") and the program's own (alternating
    // which goes first), with both medians.
    if (args.size() == 3 && args.at(1) == "--database-pairs") {
        const QString in = worldDir(worlds, 4, benchchunks::Fill::Terrain);
        if (!makeWorld(in, 4, benchchunks::Fill::Terrain))
            return 2;
        auto runWith = [&](const char* database) -> double {
            return chunksPerSecond(
                resultOfRun({"--run", "4", "bedrock", "8", "terrain"}, {{"VXL_BENCH_DATABASE", database}}));
        };
        QVector<double> test, real;
        for (int i = 0; i < args.at(2).toInt(); ++i) {
            double t = 0, r = 0;
            if (i % 2 == 0) {
                t = runWith("test-all");
                r = runWith("real");
            } else {
                r = runWith("real");
                t = runWith("test-all");
            }
            std::printf("pair %d: test %.0f, real %.0f chunks/s (%.2f)\n", i + 1, t, r, r / t);
            std::fflush(stdout);
            test << t;
            real << r;
        }
        std::printf("median: test %.0f, real %.0f chunks/s (%.2f)\n", median(test), median(real),
                    median(real) / median(test));
        return 0;
    }

    const bool quick = args.contains("--quick");
    const bool terrain = args.contains("--terrain");
    const auto fill = terrain ? benchchunks::Fill::Terrain : benchchunks::Fill::Noise;
    const QList<int> sizes = quick ? QList<int> {1} : QList<int> {1, 4, 16};
    for (int n : sizes) {
        std::fprintf(stderr, "making the %d-region world...\n", n);
        if (!makeWorld(worldDir(worlds, n, fill), n, fill))
            return 2;
    }
    QTextStream out(stdout);
    out << "| regions | target | threads | chunks | chunks/s | inner chunks/s | peak RSS MB | output MB/s | driver busy |\n";
    out << "|---|---|---|---|---|---|---|---|---|\n";
    out.flush();
    for (int n : sizes) {
        for (const QString& t : {QStringLiteral("bedrock"), QStringLiteral("1.18.2"), QStringLiteral("1.12.2")}) {
            for (int threads : {1, 2, 4, 8}) {
                QStringList runArgs {"--run", QString::number(n), t, QString::number(threads)};
                if (terrain)
                    runArgs << "terrain";
                const QList<QByteArray> f = resultOfRun(runArgs);
                if (f.size() < 6) {
                    out << "| " << n << " | " << t << " | " << threads << " | failed |  |  |  |  |  |\n";
                    out.flush();
                    continue;
                }
                const double chunks = f.at(0).toDouble(), ms = f.at(1).toDouble();
                out << "| " << n << " | " << t << " | " << threads << " | " << f.at(0) << " | "
                    << QString::number(chunks * 1000.0 / ms, 'f', 0) << " | " << f.at(2) << " | " << f.at(3) << " | "
                    << QString::number(f.at(4).toDouble() / 1048576.0 / (ms / 1000.0), 'f', 1) << " | "
                    << QString::number(100.0 * f.at(5).toDouble() / ms, 'f', 0) << "% |\n";
                out.flush();
            }
        }
    }
    return 0;
}
