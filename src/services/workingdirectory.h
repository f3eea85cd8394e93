#pragma once

// Makes the working directory ("paths/workingDir") and its folders, renewing
// this instance's workspace folders. Logs "ERROR! Cannot create working
// directory." when the folder cannot be made, and goes on.
void setupWorkingDirectory();
