#pragma once

#include <QtGlobal>

// The colour a block model's face is multiplied with, by tint kind:
//   2 the foliage colour, 3 the grass colour, 6 the water colour (the
//   arguments, which the caller takes from the biome), 4 and 5 two fixed
//   leaf colours, 7 + p the redstone wire at power p (0 to 15).
// Every other kind gives 0, meaning "no tint". Colours are ARGB, 8 bits each.
quint32 tintColor(quint8 tintKind, quint32 grassColor, quint32 foliageColor, quint32 waterColor);
