#pragma once

// Registers ConversionContext and ConversionOptions (and VersionInfo) under
// their names for queued signals and script calls. Safe to call repeatedly.
void registerConversionMetaTypes();
