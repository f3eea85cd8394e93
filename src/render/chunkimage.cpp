#include "render/chunkimage.h"

#include "chunk/blockstate.h"
#include "chunk/chunkrenderable.h"
#include "chunk/sectionfunctions.h"
#include "conversion/blockdatabase.h"
#include "render/blocktoprendergenerator.h"
#include "render/tintcolor.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const char* const backgrounds[3] = {"#252a31", "#3a1b1b", "#231b29"};

// A block the database has no picture for (the game's textures are not
// installed, or the block has no model): drawn in this plain colour where
// nothing below it has one, so that the chunk still shows where it lies.
const QRgb kUnpicturedColour = qRgb(0x7d, 0x83, 0x8c);

bool isWaterState(const BlockState* state)
{
    return state && state->name == "water";
}

bool isWaterlogged(const BlockState* state)
{
    return !state->layers.isEmpty() && isWaterState(state->layers.first());
}

bool fullyOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

bool fullyTransparent(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                return false;
        }
    }
    return true;
}

// One top view ready to draw on: 16 x 16, premultiplied, and whether it has
// nothing to draw.
struct TopView
{
    QImage image;
    bool transparent = true;
};

QImage asSixteen(const QImage& image)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.size() != QSize(16, 16))
        out = out.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return out;
}

// The visit of one column: the sections from `top` down to `bottom` that
// hold blocks, in each from y 15 down to 0, within minY..maxY, air skipped.
// `visit(state, worldY, paletteIndex)` returns false to end the column;
// `sectionDone()` after each scanned section returns false to end it.
template <typename Visit, typename SectionDone>
void scanColumn(const ChunkRenderable& chunk, int x, int z, int top, int bottom, int minY, int maxY,
                Visit visit, SectionDone sectionDone)
{
    for (int section = top; section >= bottom; --section) {
        const ChunkRenderable::BlockSection& s = chunk.blockSections[section & 0xFF];
        if (!s.present || !s.indices)
            continue;
        for (int y = 15; y >= 0; --y) {
            const int worldY = section * 16 + y;
            if (worldY < minY || worldY > maxY)
                continue;
            const quint16 index = s.indices[ChunkRenderable::blockIndex(x, z, y)];
            if (index >= s.palette.size())
                continue;
            const BlockState* state = s.palette.at(index);
            if (!state || state->isAir)
                continue;
            if (!visit(state, worldY, index))
                return;
        }
        if (!sectionDone())
            return;
    }
}

class ColumnPainter
{
public:
    ColumnPainter(const ChunkRenderable& chunk, int top, int bottom, int minY, int maxY, int step)
        : m_chunk(chunk), m_top(top), m_bottom(bottom), m_minY(minY), m_maxY(maxY), m_step(step),
          m_db(BlockDatabase::instance())
    {
    }

    // The colour of one column; transparent when nothing coloured is seen.
    QColor colour(int x, int z)
    {
        QColor col(Qt::transparent);
        bool waterSeen = false;
        bool found = false;
        int unpicturedY = kNoBlock;
        auto visit = [&](const BlockState* state, int worldY, quint16) {
            const bool water = isWaterState(state);
            const bool waterlogged = isWaterlogged(state);
            const QColor own = state->mapColor >= 0 ? mapColour(state->mapColor) : QColor(Qt::transparent);
            const bool clear = !own.isValid() || own.alpha() == 0;
            if (clear && unpicturedY == kNoBlock && !waterSeen && icon(state->mapColor).image.isNull())
                unpicturedY = worldY;
            if (waterSeen) {
                if (water || (waterlogged && clear)) {
                    col = col.darker(105);
                    return true;
                }
                return false;
            }
            if (water || waterlogged)
                waterSeen = true;
            if (waterlogged && clear) {
                const BiomeTints tints = m_chunk.tintsAt(x, z, worldY, nullptr);
                col = BlockTopRenderGenerator::multiplyColor(QColor(QStringLiteral("#f2f2f2")),
                                                             tintColor(6, tints.grass, tints.foliage, tints.water));
                found = true;
            } else if (!clear) {
                QColor c = own;
                if (state->tintKind != 0) {
                    const BiomeTints tints = m_chunk.tintsAt(x, z, worldY, nullptr);
                    c = BlockTopRenderGenerator::multiplyColor(
                        c, tintColor(state->tintKind, tints.grass, tints.foliage, tints.water));
                }
                col = shaded(c, x, z, worldY);
                found = true;
                if (!waterSeen)
                    return false;
            }
            return true;
        };
        scanColumn(m_chunk, x, z, m_top, m_bottom, m_minY, m_maxY, visit, [&] { return !found; });
        if (!found && unpicturedY != kNoBlock)
            col = shaded(QColor(kUnpicturedColour), x, z, unpicturedY);
        return col;
    }

    // The 16 x 16 picture of one column (premultiplied).
    QImage texture(int x, int z)
    {
        QImage column(16, 16, QImage::Format_ARGB32_Premultiplied);
        column.fill(Qt::transparent);
        bool waterSeen = false;
        bool unpictured = false;
        qint16 surfaceY = 0;
        int section = 0;
        auto visit = [&](const BlockState* state, int worldY, quint16 paletteIndex) {
            section = floorDiv16(worldY);
            const bool water = isWaterState(state);
            const bool waterlogged = isWaterlogged(state);
            quint16 tintIndex = 0;
            const BiomeTints tints = m_chunk.tintsAt(x, z, worldY, &tintIndex);
            TopView top;
            if (!waterlogged && state->mapColor >= 0) {
                top = icon(state->mapColor);
                if (state->tintKind != 0 && !top.image.isNull()) {
                    top.image = asSixteen(BlockTopRenderGenerator::tintImage(
                        top.image, tintColor(state->tintKind, tints.grass, tints.foliage, tints.water)));
                }
            } else if (waterlogged || state->mapColor == -1) {
                top = fresh(state, section, waterSeen, tintIndex, paletteIndex, tints);
            }
            if (top.image.isNull() && !waterSeen)
                unpictured = true;
            if (top.image.isNull() || top.transparent)
                return true;
            if (water && waterSeen)
                return true;
            QImage picture = top.image; // detached by the painter below
            QPainter painter(&picture);
            if (waterSeen) {
                painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
                painter.setOpacity(std::min(0.1 * (surfaceY - worldY), 0.9));
                painter.fillRect(0, 0, 16, 16, Qt::black);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                painter.setOpacity(1.0);
            } else if (water || waterlogged) {
                waterSeen = true;
                surfaceY = qint16(worldY);
            }
            painter.drawImage(0, 0, column);
            painter.end();
            column = picture;
            return !fullyOpaque(column);
        };
        scanColumn(m_chunk, x, z, m_top, m_bottom, m_minY, m_maxY, visit, [] { return true; });
        if (unpictured && fullyTransparent(column))
            column.fill(kUnpicturedColour);
        return column;
    }

private:
    static constexpr int kNoBlock = INT_MIN;

    // The relief of the surface block (at full detail only): darker on a
    // slope down, lighter on a slope up.
    QColor shaded(const QColor& c, int x, int z, int worldY) const
    {
        if (m_step != 1 || m_chunk.heightMap[x * 16 + z] != worldY + 1)
            return c;
        const quint8 shade = m_chunk.shadeFlags[x * 16 + z];
        if (shade == 1)
            return c.darker(140);
        if (shade == 2)
            return c.lighter(120);
        return c;
    }

    QColor mapColour(int index)
    {
        auto it = m_colours.constFind(index);
        if (it != m_colours.constEnd())
            return it.value();
        const QColor c = m_db->icon(index).color;
        m_colours.insert(index, c);
        return c;
    }

    TopView icon(int index)
    {
        auto it = m_icons.constFind(index);
        if (it != m_icons.constEnd())
            return it.value();
        const MetaPixmap pixmap = m_db->icon(index);
        TopView view;
        if (!pixmap.isNull()) {
            view.image = asSixteen(pixmap.toImage());
            view.transparent = pixmap.transparent != 0;
        }
        m_icons.insert(index, view);
        return view;
    }

    // A top view drawn for this call: cached by section, water state, tint
    // and block.
    TopView fresh(const BlockState* state, int section, bool waterSeen, quint16 tintIndex, quint16 paletteIndex,
                  const BiomeTints& tints)
    {
        const quint64 key = (quint64(quint8(section)) << 48) | (quint64(waterSeen ? 1 : 0) << 40)
                            | (quint64(tintIndex) << 20) | paletteIndex;
        auto it = m_fresh.constFind(key);
        if (it != m_fresh.constEnd())
            return it.value();
        TopView view;
        if (auto* generator = dynamic_cast<BlockTopRenderGenerator*>(m_db->topRenderGenerator)) {
            QPixmap pixmap;
            if (waterSeen && !state->layers.isEmpty()) {
                // Below the surface the water layer is already drawn: render
                // the block without it (on a copy; the chunk's state stays).
                BlockState bare(*state);
                delete bare.layers.takeFirst();
                pixmap = generator->generateTopRender(&bare, state->tintKind, tints);
            } else {
                pixmap = generator->generateTopRender(state, state->tintKind, tints);
            }
            if (!pixmap.isNull()) {
                view.image = asSixteen(pixmap.toImage());
                view.transparent = fullyTransparent(view.image);
            }
        }
        m_fresh.insert(key, view);
        return view;
    }

    const ChunkRenderable& m_chunk;
    int m_top;
    int m_bottom;
    int m_minY;
    int m_maxY;
    int m_step;
    BlockDatabase* m_db;
    QHash<int, QColor> m_colours;
    QHash<int, TopView> m_icons;
    QHash<quint64, TopView> m_fresh;
};

} // namespace

QPixmap ChunkImage::render(const ChunkRenderable& chunk, double scale, int minY, int maxY)
{
    if (!std::isfinite(scale) || scale <= 0.0)
        scale = 1.0;
    const int ppb = int(std::max(1.0, std::min(16.0, 1.0 / scale)));
    int step = 1;
    int side = 16 * ppb;
    if (scale == 2.0) {
        step = 15;
        side = 2;
    } else if (scale > 1.0) {
        step = 16;
        side = 1;
    }

    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(QLatin1String(backgrounds[chunk.dimension < 3 ? chunk.dimension : 0])));

    // Sections are records -128..127; a slice beyond them is cut to them.
    const int bottom = std::max(floorDiv16(minY), -128);
    const int highest = std::min(floorDiv16(maxY), 127);
    int top = 127;
    for (int s = highest; s >= bottom; --s) {
        if (chunk.blockSections[s & 0xFF].present) {
            top = s;
            break;
        }
    }

    ColumnPainter columns(chunk, top, bottom, minY, maxY, step);
    QPainter painter(&image);
    if (scale >= 0.25) {
        for (int x = 0; x < 16; x += step) {
            for (int z = 0; z < 16; z += step) {
                const QColor col = columns.colour(x, z);
                if (col.alpha() == 0)
                    continue;
                if (step == 1)
                    painter.fillRect(x * ppb, z * ppb, ppb, ppb, col);
                else if (step == 15)
                    painter.fillRect(x / 15, z / 15, 1, 1, col);
                else
                    painter.fillRect(0, 0, 1, 1, col);
            }
        }
    } else {
        for (int x = 0; x < 16; ++x) {
            for (int z = 0; z < 16; ++z) {
                const QImage column = columns.texture(x, z);
                painter.drawImage(QRect(x * ppb, z * ppb, ppb, ppb),
                                  column.scaled(ppb, ppb, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            }
        }
    }
    painter.end();
    return QPixmap::fromImage(image);
}
