#pragma once

// The mode a new file gets from this process: 0666 less the process's umask.
int newFileMode();
