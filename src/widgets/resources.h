#pragma once

// Registers the program's compiled-in resource tree (":/fonts", ":/img", ...).
// The tree lives in a static library, so its registration only runs when
// something calls this. Idempotent; call before reading any ":/" path.
void initResources();
