#pragma once

// Hands the block database the makers of its icon and top-view generators
// (the database cannot see this subsystem). Call once at start-up, before the
// database is loaded; every load then makes a fresh pair.
void registerBlockRenderers();
