/*
 * Works out how a New World Center shifts Overworld and Nether block coordinates, and phrases that
 * shift for the converter pages. centreChunk picks the centre chunk from the options or from the
 * spawn. overworldBlocks and netherBlocks turn that chunk into block shifts. movedPoint, distance
 * and choiceName format the shifts, and beforeText and doneText build them into the sentences
 * shown before and after a conversion. Numbers are grouped in the English locale, so the text
 * reads the same whatever the system locale is.
 */
#include "converter/worldshift.h"

#include "chunk/roundhalfup.h"
#include "chunk/versioninfo.h"

#include <QLocale>

#include <climits>

namespace {

// Groups digits with English separators regardless of the system locale, so 1234567 becomes
// "1,234,567".
QString english(qint64 value)
{
    return QLocale(QLocale::English).toString(value);
}

// The chunk that holds block coordinate `v` (floor division).
int chunkOf(int v)
{
    // C++ division truncates toward zero, so negatives are shifted first to get the floor: v = -1
    // gives -(0 / 16) - 1 = -1, v = -16 gives -(15 / 16) - 1 = -1, v = -17 gives -(16 / 16) - 1 =
    // -2, and v = 17 gives 1.
    return v >= 0 ? v / 16 : -((-(v + 1)) / 16) - 1;
}

// Blocks are counted in 64 bits: a centre far out would overflow 16 times an int.
QPoint blocks(qint64 chunkX, qint64 chunkZ)
{
    // The product is formed in 64 bits and then clamped into int range so that QPoint can hold it.
    const auto clamp = [](qint64 v) { return int(qBound<qint64>(INT_MIN, v, INT_MAX)); };
    // The shift is the negated chunk times 16, so centre chunk (3, -2) moves blocks by (-48, 32).
    return QPoint(clamp(-16 * chunkX), clamp(-16 * chunkZ));
}

QString point(qint64 x, qint64 z)
{
    // Takes 64-bit values because doneText passes a spawn coordinate plus a shift, which can
    // exceed int.
    return QStringLiteral("(%1, %2)").arg(english(x), english(z));
}

} // namespace

std::optional<QPoint> WorldShift::centreChunk(const ConversionOptions& options, const std::optional<QPoint>& spawn)
{
    // With a fixed centre, the options' offsets are the chunk itself and the spawn is ignored.
    if (!options.centerOnSpawn)
        return QPoint(options.offsetX, options.offsetZ);
    if (!spawn)
        return std::nullopt;
    // Here and throughout, QPoint's y carries the z coordinate.
    return QPoint(chunkOf(spawn->x()), chunkOf(spawn->y()));
}

QPoint WorldShift::overworldBlocks(const QPoint& centre)
{
    return blocks(centre.x(), centre.y());
}

QPoint WorldShift::netherBlocks(const QPoint& centre, int outputEdition)
{
    // Centre chunk (20, -5) on a non-console output gives 20 / 8 = 2.5, rounded to 3, and -5 / 8 =
    // -0.625, rounded to -1. The Nether then moves by (-48, 16).
    const double divisor = isConsoleEdition(outputEdition) ? 3.0 : 8.0;
    return blocks(roundHalfUp(centre.x() / divisor), roundHalfUp(centre.y() / divisor));
}

QString WorldShift::movedPoint(const QPoint& shift)
{
    // Gives the bare axis name when it does not move. Otherwise it gives the name with a sign and
    // the magnitude, taken in 64 bits because qAbs(INT_MIN) does not fit an int. Shift (-48, 32)
    // reads "(x - 48, z + 32)".
    const auto axis = [](const char* name, int by) {
        const QString n = QLatin1String(name);
        if (by == 0)
            return n;
        return n + (by > 0 ? QStringLiteral(" + ") : QStringLiteral(" - ")) + english(qAbs(qint64(by)));
    };
    return QStringLiteral("(%1, %2)").arg(axis("x", shift.x()), axis("z", shift.y()));
}

QString WorldShift::distance(const QPoint& shift)
{
    const qint64 x = qAbs(qint64(shift.x()));
    const qint64 z = qAbs(qint64(shift.y()));
    // Names only the axes that move, so (-48, 0) reads "48 blocks along X".
    if (z == 0)
        return QStringLiteral("%1 blocks along X").arg(english(x));
    if (x == 0)
        return QStringLiteral("%1 blocks along Z").arg(english(z));
    return QStringLiteral("%1 blocks along X and %2 along Z").arg(english(x), english(z));
}

QString WorldShift::choiceName(const ConversionOptions& options, const QPoint& centre, bool opening)
{
    // Shows the centre chunk itself, not the block shift. `opening` only picks the
    // sentence-initial wording.
    const QString chunk = QStringLiteral("chunk %1, %2").arg(english(centre.x()), english(centre.y()));
    if (opening)
        return options.centerOnSpawn ? QStringLiteral("Centring on the spawn point (%1)").arg(chunk)
                                     : QStringLiteral("The New World Center (%1)").arg(chunk);
    return options.centerOnSpawn ? QStringLiteral("centred on the spawn point, %1").arg(chunk)
                                 : QStringLiteral("the New World Center, %1").arg(chunk);
}

QString WorldShift::beforeText(const ConversionOptions& options, int outputEdition,
                               const std::optional<QPoint>& spawn, bool remembered)
{
    // The remembered note is only added when centring on the spawn.
    const QString memory = remembered && options.centerOnSpawn
                               ? QStringLiteral("\"Spawn Point\" is remembered from an earlier conversion. ")
                               : QString();
    const std::optional<QPoint> centre = centreChunk(options, spawn);
    if (!centre) {
        // A console save's spawn is known once the save has been read.
        return memory
               + QStringLiteral("Centring on the spawn point moves the whole world: the chunk that holds the spawn "
                                "becomes chunk (0, 0), and builds will lie at other coordinates than in the "
                                "original world (the finished page says by how much).");
    }
    // Centre chunk (0, 0) moves nothing, so the page shows no text.
    if (centre->isNull())
        return QString();
    const QPoint overworld = overworldBlocks(*centre);
    const QPoint nether = netherBlocks(*centre, outputEdition);
    QString text = memory + choiceName(options, *centre, true)
                   + QStringLiteral(" moves the whole world by %1: a block at (x, z) of the Overworld will be at %2")
                         .arg(distance(overworld), movedPoint(overworld));
    // The Nether clause needs a converted Nether and a non-zero Nether shift. Centre chunk (3, 0)
    // on a non-console output gives 3 / 8 = 0.375, rounded to 0, so no clause is added.
    if (options.nether && !nether.isNull())
        text += QStringLiteral(", one of the Nether at %1").arg(movedPoint(nether));
    return text + QStringLiteral(". Builds will lie at other coordinates than in the original world.");
}

QString WorldShift::doneText(const ConversionOptions& options, int outputEdition, const std::optional<QPoint>& spawn)
{
    const std::optional<QPoint> centre = centreChunk(options, spawn);
    // Unlike beforeText, an unknown spawn gives no text here at all.
    if (!centre || centre->isNull())
        return QString();
    const QPoint overworld = overworldBlocks(*centre);
    const QPoint nether = netherBlocks(*centre, outputEdition);
    QString text = QStringLiteral("The whole world was moved by %1 (%2): a block that was at (x, z) of the "
                                  "Overworld is now at %3")
                       .arg(distance(overworld), choiceName(options, *centre, false), movedPoint(overworld));
    if (options.nether && !nether.isNull())
        text += QStringLiteral(", one of the Nether at %1").arg(movedPoint(nether));
    // The period closes the move sentence before the spawn sentence. For spawn (100, -40), the
    // chunk is (6, -3) and the shift is (-96, 48), so it reads "(100, -40) is now at (4, 8)".
    text += QLatin1Char('.');
    // A console output may move the spawn further, to its area's edge: its
    // own line says where.
    if (spawn && !isConsoleEdition(outputEdition))
        text += QStringLiteral(" The spawn point %1 is now at %2.")
                    .arg(point(spawn->x(), spawn->y()),
                         point(qint64(spawn->x()) + overworld.x(), qint64(spawn->y()) + overworld.y()));
    return text;
}
