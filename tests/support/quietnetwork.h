#pragma once

// Every test process starts with each web address of the program set to ""
// (off), so that no test reaches a host outside 127.0.0.1: VXL_TEST_MAIN's
// private home gets a settings store that says so. A test that points one at
// its loopback server sets it back to "" when done (removing the key would
// turn on the service's real host).

#include <QString>

namespace vxltest {

constexpr const char* kWebAddressKeys[] = {"network/webApiUrl",        "network/objectStoreUrl",
                                           "network/profileServiceUrl", "network/extensionPageUrl",
                                           "network/extensionArchiveUrl", "network/extensionRawUrl"};

// Writes a settings store under `configHome` (an XDG_CONFIG_HOME) holding
// every web address turned off. A child process given a configuration
// folder of its own needs one too.
void writeQuietNetworkSettings(const QString& configHome);

} // namespace vxltest
