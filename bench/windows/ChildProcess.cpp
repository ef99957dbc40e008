// The benchmark's child processes on Windows (../ChildProcess.h): the same
// executable started again with CreateProcessW, its standard input and
// output on anonymous pipes. Text is UTF-8 here and UTF-16 at the calls.
#include "bench/ChildProcess.h"

#include "text/Utf16.h"

#include <windows.h>

#include <stdexcept>

namespace {

[[noreturn]] void ThrowSystemError(const std::string &what)
{
    throw std::runtime_error(what + " (error " + std::to_string(GetLastError()) + ")");
}

// One argument quoted as CommandLineToArgvW and the C runtime read it back:
// backslashes are literal except before a quote, where they are doubled.
std::wstring Quoted(const std::wstring &argument)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t character : argument) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(character == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += character;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L'"';
}

std::wstring CommandLine(const std::string &program, const std::vector<std::string> &arguments)
{
    std::wstring line = Quoted(WideText(program));
    for (const std::string &argument : arguments)
        line += L' ' + Quoted(WideText(argument));
    return line;
}

bool SameName(const std::wstring &a, const std::wstring &b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE)
        == CSTR_EQUAL;
}

// This process's environment as changed by `changes`, as the block
// CreateProcessW takes: "NAME=value" strings, each ended by a NUL, and one
// more NUL. Names are compared without regard to case, as Windows does.
std::wstring ChangedEnvironment(const std::vector<EnvironmentChange> &changes)
{
    std::wstring block;
    wchar_t *strings = GetEnvironmentStringsW();
    for (const wchar_t *entry = strings; *entry; entry += wcslen(entry) + 1) {
        const std::wstring text = entry;
        // Entries such as "=C:=C:\dir" begin with their '='.
        const std::wstring name = text.substr(0, text.find(L'=', 1));
        bool changed = false;
        for (const EnvironmentChange &change : changes)
            changed = changed || SameName(WideText(change.name), name);
        if (!changed)
            block += text + L'\0';
    }
    FreeEnvironmentStringsW(strings);
    for (const EnvironmentChange &change : changes) {
        if (change.set)
            block += WideText(change.name + '=' + change.value) + L'\0';
    }
    return block + L'\0';
}

// A pipe whose one end the child inherits; the other end stays with this
// process alone, so that a child started later does not hold it open and
// keep the first child from ever seeing its input end.
struct Pipe {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    Pipe(const std::string &program, bool childReads)
    {
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
            ThrowSystemError("Cannot make a pipe for " + program);
        SetHandleInformation(childReads ? writeEnd : readEnd, HANDLE_FLAG_INHERIT, 0);
    }
};

// The standard error this process writes to, as a handle the child can
// inherit: the child's messages reach the same place as the parent's.
HANDLE InheritableStandardError()
{
    HANDLE own = GetStdHandle(STD_ERROR_HANDLE), copy = nullptr;
    if (!own || own == INVALID_HANDLE_VALUE
        || !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

// Appends what one ReadFile gives; false at the end of the output or on an error.
bool ReadSome(HANDLE from, std::string &to)
{
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(from, buffer, sizeof buffer, &got, nullptr) || got == 0)
        return false;
    to.append(buffer, got);
    return true;
}

void CloseIfOpen(void *&handle)
{
    if (handle)
        CloseHandle(handle);
    handle = nullptr;
}

}  // namespace

ChildSession::ChildSession(const std::string &program, const std::vector<std::string> &arguments,
                           const std::vector<EnvironmentChange> &changes)
{
    Pipe output(program, false), input(program, true);
    HANDLE error = InheritableStandardError();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.readEnd;
    startup.hStdOutput = output.writeEnd;
    startup.hStdError = error;
    std::wstring commandLine = CommandLine(program, arguments);
    std::wstring environment = ChangedEnvironment(changes);
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessW(WideText(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &started);
    const DWORD startError = GetLastError();
    // The child's ends are the child's alone now.
    CloseHandle(input.readEnd);
    CloseHandle(output.writeEnd);
    if (error)
        CloseHandle(error);
    if (!ok) {
        CloseHandle(input.writeEnd);
        CloseHandle(output.readEnd);
        SetLastError(startError);
        ThrowSystemError("Cannot start " + program);
    }
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    input_ = input.writeEnd;
    output_ = output.readEnd;
}

ChildSession::~ChildSession()
{
    if (process_)
        Finish();
}

std::string ChildSession::ReadLine()
{
    for (;;) {
        if (const size_t end = unread_.find('\n'); end != std::string::npos) {
            std::string line = unread_.substr(0, end);
            unread_.erase(0, end + 1);
            // A child writing through the C runtime's text mode ends its lines with CR LF.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            transcript_ += line + '\n';
            return line;
        }
        if (!ReadSome(output_, unread_)) {
            const ChildResult result = Finish();
            throw std::runtime_error("the child ended (status " + std::to_string(result.exitCode)
                                     + ") before it answered; it wrote:\n" + result.output);
        }
    }
}

std::string ChildSession::Ask(const std::string &command)
{
    const std::string line = command + '\n';
    DWORD written = 0;
    if (!WriteFile(input_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) || written != line.size())
        ThrowSystemError("Cannot write to a child");
    return ReadLine();
}

ChildResult ChildSession::Finish()
{
    ChildResult result;
    if (!process_)
        return result;
    CloseIfOpen(input_);
    while (ReadSome(output_, unread_)) {
    }
    CloseIfOpen(output_);
    result.output = transcript_ + unread_;
    DWORD exitCode = 0;
    WaitForSingleObject(process_, INFINITE);
    if (GetExitCodeProcess(process_, &exitCode))
        result.exitCode = static_cast<int>(exitCode);
    CloseIfOpen(process_);
    return result;
}

// The child's input is a pipe closed at once, so it reads nothing.
ChildResult RunChild(const std::string &program, const std::vector<std::string> &arguments,
                     const std::vector<EnvironmentChange> &changes)
{
    ChildSession child(program, arguments, changes);
    return child.Finish();
}

std::string OwnExecutable()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            ThrowSystemError("Cannot tell this program's own file");
        if (length < path.size())
            return Utf8Text(std::wstring_view(path.data(), length));
        path.resize(2 * path.size());
    }
}
