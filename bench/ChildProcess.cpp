/*
 * Starts child processes with posix_spawnp, their standard output (and, for a session, standard
 * input) on pipes, and the environment built from this process's own with changes applied.
 * RunChild reads until the child closes its output and only then waits for it. ChildSession keeps
 * both pipes open. Ask writes one line and ReadLine buffers what arrives in unread_ until a whole
 * line is there, recording each returned line in transcript_. Finish closes the input, drains the
 * output, reaps the child and sets pid_ to -1, so the destructor calls it only when no one has.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char **environ;

namespace {

// A name is the text before the first '='; every inherited entry whose name matches any change is
// dropped, and only changes with set true are appended, so set false simply removes the variable.
// For example, {"QT_NO_GLIB", true, "1"} drops any inherited QT_NO_GLIB and appends QT_NO_GLIB=1.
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

// The pointers aim into the strings' own buffers, so `texts` must outlive their use and must not
// grow meanwhile; the trailing null ends the list as argv and envp need.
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

// Both ends close on exec, so that a child started later does not hold
// another child's input open, which would keep that child from ever seeing
// its input end.
struct Pipe {
    int readEnd = -1, writeEnd = -1;
    explicit Pipe(const std::string &program)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            ThrowSystemError("Cannot make a pipe for " + program, errno);
        readEnd = ends[0];
        writeEnd = ends[1];
    }
};

// Starts `program` with its standard output on `output` and, when given,
// its standard input on `input`; closes the child's ends in this process.
pid_t Spawn(const std::string &program, const std::vector<std::string> &arguments,
            const std::vector<EnvironmentChange> &changes, const Pipe &output, const Pipe *input)
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = ChangedEnvironment(changes);
    std::vector<char *> argvPointers = Pointers(argv);
    std::vector<char *> environmentPointers = Pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // After the dup2 the child's only reference to the write end is its descriptor 1, and it holds
    // no read end of its own output.
    posix_spawn_file_actions_adddup2(&actions, output.writeEnd, STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output.readEnd);
    posix_spawn_file_actions_addclose(&actions, output.writeEnd);
    if (input) {
        posix_spawn_file_actions_adddup2(&actions, input->readEnd, STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, input->readEnd);
        posix_spawn_file_actions_addclose(&actions, input->writeEnd);
    }
    pid_t child = 0;
    const int spawnError =
        posix_spawnp(&child, program.c_str(), &actions, nullptr, argvPointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here even on failure; while this process kept the write end, its
    // reads would never see end-of-file after the child exits.
    close(output.writeEnd);
    if (input)
        close(input->readEnd);
    if (spawnError != 0) {
        close(output.readEnd);
        if (input)
            close(input->writeEnd);
        ThrowSystemError("Cannot start " + program, spawnError);
    }
    return child;
}

// Appends what one read() gives; false at the end of the output or on an error.
bool ReadSome(int from, std::string &to)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got > 0) {
            to.append(buffer, static_cast<size_t>(got));
            return true;
        }
        // A return of 0 is end-of-file; an interrupted read is retried, and any other error ends
        // the reading like end-of-file.
        if (got == 0 || errno != EINTR)
            return false;
    }
}

int WaitForExit(pid_t child)
{
    int status = 0;
    // waitpid is repeated while a signal interrupts it; a child ended by a signal gives -1.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ChildResult RunChild(const std::string &program, const std::vector<std::string> &arguments,
                     const std::vector<EnvironmentChange> &changes)
{
    const Pipe output(program);
    const pid_t child = Spawn(program, arguments, changes, output, nullptr);
    ChildResult result;
    // All output is read before waiting, so a child that writes more than the pipe holds is never
    // left blocked while this process waits for it.
    while (ReadSome(output.readEnd, result.output)) {
    }
    close(output.readEnd);
    result.exitCode = WaitForExit(child);
    return result;
}

ChildSession::ChildSession(const std::string &program, const std::vector<std::string> &arguments,
                           const std::vector<EnvironmentChange> &changes)
{
    const Pipe output(program);
    const Pipe input(program);
    pid_ = Spawn(program, arguments, changes, output, &input);
    input_ = input.writeEnd;
    output_ = output.readEnd;
}

ChildSession::~ChildSession()
{
    if (pid_ > 0)
        Finish();
}

std::string ChildSession::ReadLine()
{
    for (;;) {
        // One read can bring several lines, so a line already buffered is returned before anything
        // more is read.
        if (const size_t end = unread_.find('\n'); end != std::string::npos) {
            std::string line = unread_.substr(0, end);
            unread_.erase(0, end + 1);
            transcript_ += line + '\n';
            return line;
        }
        if (!ReadSome(output_, unread_)) {
            const ChildResult result = Finish();
            throw std::runtime_error("the child ended (status " + std::to_string(result.exitCode) +
                                     ") before it answered; it wrote:\n" + result.output);
        }
    }
}

std::string ChildSession::Ask(const std::string &command)
{
    const std::string line = command + '\n';
    // A write shorter than the line counts as a failure, like an error.
    if (write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        ThrowSystemError("Cannot write to a child", errno);
    return ReadLine();
}

ChildResult ChildSession::Finish()
{
    ChildResult result;
    if (pid_ <= 0)
        return result;
    // Closing the input first gives the child end-of-file on its standard input, which ends a loop
    // reading commands; the output is then drained so that the child cannot block on a full pipe
    // before waitpid.
    close(input_);
    while (ReadSome(output_, unread_)) {
    }
    close(output_);
    // The transcript comes first because ReadLine has already taken its lines out of unread_.
    result.output = transcript_ + unread_;
    result.exitCode = WaitForExit(pid_);
    pid_ = -1;
    return result;
}

// Reads the Linux /proc link to this process's executable.
std::string OwnExecutable() { return std::filesystem::read_symlink("/proc/self/exe").string(); }
