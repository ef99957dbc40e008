// Re-running this benchmark as a child process, one per measured case, so
// that each case starts from a fresh process: its own peak memory, its own
// event dispatcher (chosen from the environment when Qt starts). POSIX
// processes here (ChildProcess.cpp), Windows ones in windows/ChildProcess.cpp.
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

// A child that stays running and answers one line for each line it is
// sent, so that two children can be measured in turn, a moment apart, with
// nothing of their start-ups between them.
class ChildSession {
public:
    // Starts `program` as RunChild does, with a pipe to its standard input
    // as well. Throws std::runtime_error when it cannot be started.
    ChildSession(const std::string &program, const std::vector<std::string> &arguments,
                 const std::vector<EnvironmentChange> &changes = {});
    ~ChildSession();
    ChildSession(const ChildSession &) = delete;
    ChildSession &operator=(const ChildSession &) = delete;

    // The next line the child writes, without its end. Throws when the
    // child ends first, with all it wrote.
    std::string ReadLine();
    // Sends `command` as one line and returns the child's answering line.
    std::string Ask(const std::string &command);
    // Closes the child's input, reads what it still writes and waits for it.
    ChildResult Finish();

private:
#ifdef _WIN32
    void *input_ = nullptr, *output_ = nullptr, *process_ = nullptr;  // HANDLEs
#else
    int input_ = -1, output_ = -1;
    int pid_ = -1;
#endif
    std::string unread_, transcript_;
};

// This process's own executable, for re-running it.
std::string OwnExecutable();
