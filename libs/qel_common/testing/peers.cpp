/*
 * Finds the outside programs that tests need, runs them with piped input and output, and prepares
 * a folder tree other users can enter. The two missing_ checks return an empty string for success
 * and a message otherwise, and belong before the run they guard. run_command forks, lets
 * exec_or_exit replace the child, and moves both streams in a single poll loop.
 */
#include "peers.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qel_common::testing {

std::string missing_program(const std::filesystem::path& program, std::string_view package)
{
    if (access(program.c_str(), X_OK) == 0) {
        return {};
    }
    return program.string() + " is missing: install the Debian package " + std::string(package) +
           " (scripts/install-deps)";
}

std::filesystem::path source_dir()
{
    // With the variable unset, the current directory stands in for the repository root.
    const char* dir = std::getenv("VARNO_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::current_path();
}

std::filesystem::path binary_dir()
{
    const char* dir = std::getenv("VARNO_BINARY_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::current_path();
}

void exec_or_exit(const std::vector<std::string>& argv)
{
    // execv wants a null-terminated array of pointers to non-const char but does not change the
    // strings. The pointers borrow from argv, which must hold at least the program path.
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached when execv fails. _exit skips the exit handlers and stdio buffers that the child
    // inherited from its parent.
    _exit(127);
}

CommandOutput run_command(const std::vector<std::string>& argv, std::string_view input)
{
    CommandOutput result;
    int in_pipe[2];
    int out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0) {
        return result;
    }
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        close(in_pipe[0]);
        close(in_pipe[1]);
        return result;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        exec_or_exit(argv);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    // A blocking write of a large input could wait on a child that is itself blocked on a full
    // stdout pipe. Non-blocking, it takes what fits and returns to the loop, which drains the
    // output.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    bool in_open = true;
    if (input.empty()) {
        close(in_pipe[1]);
        in_open = false;
    }
    char buffer[65536];
    for (;;) {
        // poll ignores a negative descriptor, so after the input is closed only the output is
        // waited for.
        pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {in_open ? in_pipe[1] : -1, POLLOUT, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (in_open && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const auto n = write(in_pipe[1], input.data() + written, input.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            }
            // Closing the pipe after the last byte is what tells the child its input has ended.
            if (n < 0 || written == input.size()) {
                close(in_pipe[1]);
                in_open = false;
            }
        }
        // A hang-up can arrive with output still in the pipe, so reading goes on until read
        // returns 0.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const auto n = read(out_pipe[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            result.out.append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (in_open) {
        close(in_pipe[1]);
    }
    close(out_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1; a failed exec shows as 127.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string find_on_path(std::string_view program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    // Directories are tried in PATH order, so with "/a:/b" a match in /a hides one in /b.
    while (std::getline(dirs, dir, ':')) {
        const auto candidate = std::filesystem::path(dir) / program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

namespace {

std::filesystem::path peers_dir()
{
    return source_dir() / "libs/qel_common/testing/peers";
}

} // namespace

std::string missing_secretbox_peer()
{
    if (find_on_path("node").empty()) {
        return "node is missing: install the Debian packages nodejs and npm";
    }
    if (!std::filesystem::exists(peers_dir() / "node_modules/tweetnacl/package.json")) {
        return "npm package tweetnacl 1.0.3 is missing (scripts/install-deps)";
    }
    return {};
}

CommandOutput run_secretbox_peer(std::string_view request)
{
    // With no node on PATH the program path is empty, exec fails and the exit code is 127.
    return run_command({find_on_path("node"), (peers_dir() / "secretbox.js").string()}, request);
}

std::filesystem::path open_root_and_install_interpreter(const std::filesystem::path& root)
{
    // Climbs from root towards the temporary folder: with /tmp as that folder, /tmp/a/b opens
    // /tmp/a/b and then /tmp/a, but not /tmp itself. The root_path test ends the climb for a root
    // that lies elsewhere.
    for (auto dir = root; dir != std::filesystem::temp_directory_path() && dir != dir.root_path();
         dir = dir.parent_path()) {
        ::chmod(dir.c_str(), 0755);
    }
    // The umask limits the mode of a newly created folder but not chmod, so the mode is set
    // separately.
    std::filesystem::create_directories(root / "tmp");
    ::chmod((root / "tmp").c_str(), 01777);
    const auto macos = root / "Applications/Varno.app/Contents/MacOS";
    std::filesystem::create_directories(macos);
    const auto interpreter = macos / "Varno";
    std::filesystem::copy_file(kDebianPython, interpreter, std::filesystem::copy_options::overwrite_existing);
    ::chmod(interpreter.c_str(), 0755);
    return interpreter;
}

} // namespace qel_common::testing
