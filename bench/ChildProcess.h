// Re-running this benchmark as a child process, one per measured case, so
// that each case starts from a fresh process: its own peak memory, its own
// event dispatcher (chosen from the environment when Qt starts).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ChildResult {
    int exitCode = -1;   // -1 when it did not exit normally
    std::string output;  // everything it wrote to its standard output
};

struct EnvironmentChange {
    std::string name;
    bool set = true;     // false: removed from the child's environment
    std::string value;
};

// Runs `program` (a path, or a name looked up in PATH) with `arguments`
// (not counting argv[0]) and this process's environment as changed by
// `changes`, and waits for it.
// Throws std::runtime_error when it cannot be started.
ChildResult RunChild(const std::string &program, const std::vector<std::string> &arguments,
                     const std::vector<EnvironmentChange> &changes = {});

// This process's own executable, for re-running it.
std::string OwnExecutable();
