// The program's resource IDs, shared by the resource script and the code.
#pragma once

#define IDI_PROGRAM 1
