/*
 * Runs a child program without a shell and collects its standard output, standard error and exit
 * status, and gives tests small file helpers. run_process builds an argument array and an
 * environment: the inherited variables, less any the caller replaces, followed by the caller's
 * additions. It spawns the program with both output streams sent to pipes and reads the two pipes
 * with poll until each reaches end of file, then reaps the child. TempFolder makes a unique folder
 * with mkdtemp and removes it, with its contents, when destroyed.
 */
#include "support/process.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qelmar::test {

ProcessResult run_process(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                          const std::vector<std::string>& env) {
    ProcessResult result;
    int out_pipe[2], err_pipe[2];
    // If a pipe cannot be made, the default result is returned (exit status -1, empty texts) and
    // nothing is spawned.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptors 1 and 2 become the pipes' write ends; O_CLOEXEC closes the original
    // pipe descriptors in the child at exec, but not these duplicates.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::string dir = cwd.string();
    // An empty path keeps this process's working folder.
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char*> args;
    // posix_spawn is given args[0] as a path with no PATH search, so argv[0] must name the
    // program's file; the strings must outlive the spawn.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // An addition replaces the variable of its name: the first of two would win.
    auto replaced = [&](std::string_view entry) {
        // The name is the text before '='; an entry with no '=' is compared whole.
        std::string_view name = entry.substr(0, entry.find('='));
        // Example: with env {"HOME=/x"}, an inherited "HOME=/root" is dropped, but "HOMEDIR=/y" is
        // kept because the character after the name must be '='.
        for (const auto& e : env)
            if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 &&
                e[name.size()] == '=')
                return true;
        return false;
    };
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) env_strings.push_back(*e);
    for (const auto& e : env) env_strings.push_back(e);
    std::vector<char*> envp;
    // envp points into env_strings, so that vector must not change size from here until the spawn.
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    // A nonzero rc means nothing ran; exit_status stays -1 and both texts stay empty.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    // The parent closes its write ends next, so each pipe reports end of file once the child side
    // closes; otherwise read would wait forever.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (rc == 0) {
        pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        std::string* sinks[2] = {&result.out, &result.err};
        int open_count = 2;
        // Both pipes are drained together, so a child blocked on a full error pipe cannot stall
        // reading of the other.
        while (open_count > 0) {
            // A poll error, EINTR included, ends reading early; the child is still waited for
            // below.
            if (::poll(fds, 2, -1) < 0) break;
            for (int i = 0; i < 2; ++i) {
                // POLLHUP is accepted because a closed pipe may signal only hangup; the read then
                // returns 0 and that stream is marked done.
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buf[4096];
                ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    fds[i].fd = -1;
                    --open_count;
                } else {
                    sinks[i]->append(buf, size_t(n));
                }
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal reports -1.
        result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return result;
}

TempFolder::TempFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "qelmar-test-XXXXXX").string();
    // mkdtemp fills in the X's in place; on failure path_ stays empty and the destructor removes
    // nothing.
    if (::mkdtemp(templ.data())) path_ = templ;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened gives an empty string.
    ss << in.rdbuf();
    return ss.str();
}

} // namespace qelmar::test
