#include "ChildProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char **environ;

namespace {

std::vector<std::string> ChangedEnvironment(const std::vector<EnvironmentChange> &changes)
{
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool changed = false;
        for (const EnvironmentChange &change : changes)
            changed = changed || change.name == name;
        if (!changed)
            environment.push_back(text);
    }
    for (const EnvironmentChange &change : changes) {
        if (change.set)
            environment.push_back(change.name + '=' + change.value);
    }
    return environment;
}

std::vector<char *> Pointers(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

[[noreturn]] void ThrowSystemError(const std::string &what, int error)
{
    throw std::runtime_error(what + ": " + std::strerror(error));
}

}  // namespace

ChildResult RunChild(const std::string &program, const std::vector<std::string> &arguments,
                     const std::vector<EnvironmentChange> &changes)
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = ChangedEnvironment(changes);
    std::vector<char *> argvPointers = Pointers(argv);
    std::vector<char *> environmentPointers = Pointers(environment);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        ThrowSystemError("Cannot make a pipe for " + program, errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    pid_t child = 0;
    const int spawnError =
        posix_spawnp(&child, program.c_str(), &actions, nullptr, argvPointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawnError != 0) {
        close(pipeEnds[0]);
        ThrowSystemError("Cannot start " + program, spawnError);
    }

    ChildResult result;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0)
            result.output.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

std::string OwnExecutable() { return std::filesystem::read_symlink("/proc/self/exe").string(); }
