/*
 * Runs the program under test as a child process and collects its exit status, output, error text
 * and peak memory, along with small helpers for scratch folders, files and shell commands that the
 * tests share. runProcess builds argv and the environment before it forks, so the child only sets
 * up descriptors, limits, identity and its folder before execve. The parent polls wait4 until the
 * child ends. It sends the requested signal once its delay has passed, or SIGKILL once the time
 * limit has passed. Stdout and stderr go to files in a ScratchDirectory and are read back after
 * the wait. With unprivileged set, the child becomes nobody and runs a copy of the program that
 * reachableCopy places in a folder anyone may enter.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace obsgrid::testing {

namespace {

// chdir, also into a directory whose path is longer than PATH_MAX.
bool enterDirectory(const std::string& path) {
    // Only a path too long for one call is walked component by component; any other failure
    // returns at once.
    if (chdir(path.c_str()) == 0) return true;
    if (errno != ENAMETOOLONG) return false;
    std::size_t start = 0;
    // An absolute path starts from the root, then each component is entered in turn, so no single
    // call sees more than one name.
    if (path.front() == '/') {
        if (chdir("/") != 0) return false;
        start = 1;
    }
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        // end > start skips empty components, e.g. in "a//b" the empty name between the two
        // slashes.
        if (end > start && chdir(path.substr(start, end - start).c_str()) != 0) return false;
        start = end + 1;
    }
    return true;
}

// A build tree in a private folder (a 0700 home) is out of nobody's reach:
// nobody runs a copy, made once, before any parallel run forks (a copy
// still open for writing in a forked child could not be run).
std::string reachableCopy(const std::string& original) {
    // These are static, so one copy per original lasts for the whole test program; the mutex
    // serialises threads that call runProcess at the same time.
    static std::mutex made;
    static std::map<std::string, std::string> copies;
    static std::vector<std::unique_ptr<ScratchDirectory>> folders;
    const std::lock_guard<std::mutex> lock(made);
    auto& copy = copies[original];
    // copies[original] inserts an empty string on first use, which marks that no copy exists yet.
    if (copy.empty()) {
        folders.push_back(std::make_unique<ScratchDirectory>());
        copy = (*folders.back() / "obsgrid").string();
        fs::copy_file(original, copy);
        // Readable too: a program that cannot be read runs undumpable, and a
        // sanitized build then cannot read its options in /proc/self.
        const auto everyoneMayRun = fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec;
        // The folder and the file both get rwxr-xr-x, so nobody can reach the copy and run it.
        fs::permissions(folders.back()->path(), everyoneMayRun);
        fs::permissions(copy, everyoneMayRun);
    }
    return copy;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& args, const fs::path& workingDirectory,
                         ProcessOptions options) {
    // Holds the child's stdout and stderr files; it is removed when runProcess returns, after both
    // have been read.
    ScratchDirectory capture;
    const std::string program = options.unprivileged ? reachableCopy(args[0]) : args[0];
    const std::string outPath = capture / "stdout";
    const std::string errPath = capture / "stderr";

    // argv points into args, which outlives the execve in the child.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The environment, but for a sanitized build's leak check under a limit
    // of one process: it needs a thread of its own at the end. Made before
    // the fork, as the child may not allocate.
    const char* sanitizerOptions = getenv("ASAN_OPTIONS");
    std::string withoutLeakCheck =
        "ASAN_OPTIONS=" + std::string(sanitizerOptions ? sanitizerOptions : "") + ":detect_leaks=0";
    std::vector<char*> environment;
    // With oneProcess, any inherited ASAN_OPTIONS is replaced by the same value with
    // detect_leaks=0 appended; otherwise the environment passes through unchanged.
    for (char** e = environ; *e != nullptr; ++e)
        if (!options.oneProcess || std::string_view(*e).rfind("ASAN_OPTIONS=", 0) != 0)
            environment.push_back(*e);
    if (options.oneProcess) environment.push_back(withoutLeakCheck.data());
    environment.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Opened before privileges are dropped, so the descriptors stay usable after the child
        // becomes nobody.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nothing = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || nothing < 0 || !enterDirectory(workingDirectory.string()))
            _exit(126);
        // Ignored signals stay ignored across exec, so these are reset so that a broken pipe or a
        // write past the size limit ends the child as it would end a plain run.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        if (options.fileSize != 0) {
            // fileSize 0 means no limit; soft and hard limits are set equal, so the program cannot
            // raise its own.
            const rlimit size{options.fileSize, options.fileSize};
            setrlimit(RLIMIT_FSIZE, &size);
        }
        if (options.unprivileged) {
            constexpr uid_t nobody = 65534;
            // setgroups comes first: once the uid is nobody, the supplementary groups could no
            // longer be cleared.
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(cannotDropPrivileges);
        }
        if (options.oneProcess) {
            const rlimit one{1, 1};
            setrlimit(RLIMIT_NPROC, &one);
        }
        dup2(nothing, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Each listed descriptor becomes the write end of a pipe whose read end is closed, so
        // writing to it fails with a broken pipe.
        for (const int fd : options.closedPipes) {
            int ends[2];
            if (pipe(ends) != 0 || dup2(ends[1], fd) < 0) _exit(126);
            close(ends[0]);
            close(ends[1]);
        }
        for (const int fd : options.closedDescriptors) close(fd);
        execve(program.c_str(), argv.data(), environment.data());
        _exit(127);
    }

    ProcessResult result;
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + options.time;
    bool signalPending = options.signal != 0;
    int wstatus = 0;
    for (;;) {
        struct rusage usage {};
        // WNOHANG lets the loop check the delay and the deadline between polls; rusage gives the
        // child's peak resident size, in kilobytes on Linux.
        const pid_t done = wait4(pid, &wstatus, WNOHANG, &usage);
        if (done == pid) {
            result.peakMemoryKilobytes = usage.ru_maxrss;
            break;
        }
        // While a signal is pending, polling runs every 20 µs and the deadline is not checked,
        // keeping the delay precise; after the signal is sent the loop uses 2 ms polls and the
        // time limit.
        if (signalPending) {
            if (std::chrono::steady_clock::now() - started >= options.signalAfter) {
                kill(pid, options.signal);
                signalPending = false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(20));
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // The blocking waitpid reaps the killed child, so wstatus records the SIGKILL.
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A death by signal becomes 128 plus its number, e.g. SIGTERM, 15, gives 143, as shells report
    // it.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

ProcessResult runObsgrid(const ScratchDirectory& dir, std::vector<std::string> args,
                         ProcessOptions options) {
    args.insert(args.begin(), OBSGRID_BINARY);
    return runProcess(args, dir.path(), options);
}

ScratchDirectory::ScratchDirectory() {
    // mkdtemp replaces the six X's and creates the folder with mode 0700.
    std::string pattern = (fs::temp_directory_path() / "obsgrid-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ec;
    // Owner rwx is added back first, so remove_all can empty a folder that a test left read-only;
    // the error_code keeps both calls from throwing in the destructor.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string commandOutput(const std::string& line) {
    std::string output;
    FILE* pipe = popen(line.c_str(), "r");
    // A failed popen gives an empty string, the same as a command with no output.
    if (pipe == nullptr) return output;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
    pclose(pipe);
    return output;
}

bool haveAclTools() {
    return std::system("command -v setfacl >/dev/null && command -v getfacl >/dev/null") == 0;
}

bool isRoot() { return geteuid() == 0; }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::vector<std::string> directoryEntries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Sorted, so comparisons against a fixed vector do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> hiddenEntries(const fs::path& dir) {
    std::vector<std::string> hidden;
    for (const std::string& name : directoryEntries(dir))
        if (name.front() == '.') hidden.push_back(name);
    return hidden;
}

void writeFile(const fs::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

}  // namespace obsgrid::testing
