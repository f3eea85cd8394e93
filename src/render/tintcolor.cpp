#include "render/tintcolor.h"

namespace {

// Redstone wire by power 0..15: a fixed table, not a formula.
constexpr quint32 kRedstone[16] = {
    0xFF4B0000, 0xFF6F0000, 0xFF790000, 0xFF820000, 0xFF8C0000, 0xFF970000,
    0xFFA10000, 0xFFAB0000, 0xFFB50000, 0xFFBF0000, 0xFFCA0000, 0xFFD30000,
    0xFFDD0000, 0xFFE70600, 0xFFF11B00, 0xFFFC3100,
};

} // namespace

quint32 tintColor(quint8 tintKind, quint32 grassColor, quint32 foliageColor, quint32 waterColor)
{
    switch (tintKind) {
    case 2: return foliageColor;
    case 3: return grassColor;
    case 4: return 0xFF80A755;
    case 5: return 0xFF619961;
    case 6: return waterColor;
    default:
        if (tintKind >= 7 && tintKind < 7 + 16)
            return kRedstone[tintKind - 7];
        return 0;
    }
}
