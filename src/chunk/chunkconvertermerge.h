#pragma once

class ChunkConverter;

// The input companions (slot 1) that hand the tile entities queued by the
// output handlers back to the input chunk, so that the converter script sees
// them beside the chunk's own tile entities. A queued compound is added as a
// copy unless the list already holds one at the same "x", "y" and "z";
// compounds without all three ints are skipped. Nothing happens while
// nothing is queued.

// Formats whose tile entities live in "Level"/"TileEntities" (Java legacy
// and 1451, Bedrock, the console formats). A chunk without a "Level"
// compound gets nothing.
void mergeLevelTileEntities(ChunkConverter* self);

// Java Edition 2844 and later: "block_entities" under the root.
void mergeRootBlockEntities(ChunkConverter* self);
