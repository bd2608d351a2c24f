/*
 * Answers questions about the Linux machine and the user's desktop, and starts other programs.
 * Children are started with posix_spawnp and no shell, so arguments reach them unchanged.
 * program_output captures a child's standard output through a pipe. The desktop lookups build on
 * it, running xdg-mime and xdg-user-dir and reading desktop entry files. The folder helpers fall
 * back to paths under HOME when the XDG sources give nothing absolute, and they strip trailing
 * slashes.
 */
#include "platform/system.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

// environ is handed to each spawned child, so the child inherits our environment.
extern char** environ;

namespace qelmar::platform {
namespace {

std::string home_folder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the root folder, so callers always get a non-empty
    // base.
    return home && *home ? home : "/";
}

} // namespace

std::string program_output(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    // With O_CLOEXEC, neither pipe end stays open in the child except the copy that dup2 places on
    // its stdout. This lets the read loop see end of file once the child exits.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    // The child's stderr goes to /dev/null, so its messages never mix into the output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[512];
        ssize_t n;
        while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Output from a program that exited non-zero or was killed is discarded, so failure always
        // reads as empty.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
    }
    ::close(pipe_fds[0]);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

int processor_count() {
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // The count is clamped to 1..255, so an error (-1) counts as one processor and 300 counts as
    // 255.
    return n < 1 ? 1 : n > 255 ? 255 : int(n);
}

MemoryStatus memory_status() {
    MemoryStatus s;
    struct sysinfo info {};
    if (::sysinfo(&info) == 0) {
        s.total_physical = uint64_t(info.totalram) * info.mem_unit;
        // Available memory is free plus buffer memory. Both totals are in mem_unit-sized units and
        // are multiplied in 64 bits.
        s.available_physical = uint64_t(info.freeram + info.bufferram) * info.mem_unit;
        // With 16 GiB total and 4 GiB available, 4 * 100 / 16 = 25, so load is 75.
        if (s.total_physical > 0)
            s.load_percent = int(100 - s.available_physical * 100 / s.total_physical);
    }
    return s;
}

bool start_program(const std::vector<std::string>& argv) { return run_program(argv, {}, false); }

bool run_program(const std::vector<std::string>& argv, const std::string& folder, bool wait) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // A program left running is reaped by the SIGCHLD default at our exit.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // POSIX_SPAWN_SETSID starts the child in a new session with no controlling terminal, so
    // terminal signals such as Ctrl+C do not reach it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    if (wait) {
        int status = 0;
        // waitpid is retried when a signal interrupts it, so wait returns only after the child
        // ends; the exit status is not checked.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return true;
}

namespace {

// A program name as the desktop gives it, with its full path (found on PATH).
std::string full_path_of(const std::string& program) {
    // A name containing a slash is already a path and is returned as it stands.
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty PATH entry stands for the current folder.
        std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        // The first executable candidate in PATH order wins; if none is found, the result is an
        // empty string.
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

} // namespace

std::optional<std::string> program_for_type(const std::string& mime_type) {
    // xdg-mime prints the file name of the type's default desktop entry, which is then looked for
    // in the two system application folders.
    std::string entry = program_output({"xdg-mime", "query", "default", mime_type});
    if (entry.empty()) return std::nullopt;
    for (const char* dir : {"/usr/share/applications/", "/usr/local/share/applications/"}) {
        std::ifstream in(std::string(dir) + entry);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Exec=", 0) != 0) continue;
            std::string program;
            // The program is the first whitespace-separated word after Exec=, so arguments and
            // field codes after it are dropped. An Exec= line with nothing after it moves on to
            // the next line.
            if (std::istringstream(line.substr(5)) >> program) return program;
        }
    }
    return std::nullopt;
}

std::string associated_program(const std::string& file) {
    struct stat st;
    // Missing files and anything that is not a regular file, such as a folder, have no program.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    if (::access(file.c_str(), X_OK) == 0) return file;
    std::string type = program_output({"xdg-mime", "query", "filetype", file});
    if (type.empty()) return {};
    auto program = program_for_type(type);
    return program ? full_path_of(*program) : std::string();
}

std::string documents_folder() {
    // Asked once per process: the answer comes from another program.
    static const std::string folder = [] {
        std::string dir = program_output({"xdg-user-dir", "DOCUMENTS"});
        // Output that is empty or not an absolute path falls back to HOME/Documents.
        if (dir.empty() || dir[0] != '/') dir = home_folder() + "/Documents";
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    }();
    return folder;
}

std::string application_data_folder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME is ignored in favour of HOME/.local/share; XDG_CONFIG_HOME
    // below is handled the same way.
    std::string dir = data && data[0] == '/' ? data : home_folder() + "/.local/share";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string configuration_folder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string dir = config && config[0] == '/' ? config : home_folder() + "/.config";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string executable_path() {
    char buf[PATH_MAX];
    // readlink does not add a terminator, so exactly n bytes are taken; a failure gives an empty
    // string.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

} // namespace qelmar::platform
