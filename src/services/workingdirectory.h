#pragma once

// Makes the working directory ("paths/workingDir") and its folders, renewing
// this instance's workspace folders. Logs "ERROR! Cannot create working
// directory." when the folder cannot be made, and goes on. Removes what
// installs and downloads that were cut short left in "APP" and its
// extension and resource pack folders (not while another instance holds
// one of those folders' locks), and says so in a banner.
void setupWorkingDirectory();
