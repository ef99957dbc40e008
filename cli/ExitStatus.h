// The program's exit statuses, which scripts rely on.
#pragma once

enum ExitStatus : int {
    ExitDone = 0,        // played until stopped; the file plays as written; a playable board was found
    ExitFailed = 1,      // a file or board error; check: some frame plays otherwise than it reads
    ExitUsage = 2,       // the command line was not understood
    ExitNoBoard = 3,     // no playable board
};
