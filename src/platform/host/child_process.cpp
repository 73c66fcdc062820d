#include "platform/host/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <thread>

extern char** environ;

namespace quarvel::platform::host {

namespace {

using std::chrono::steady_clock;

// While the child runs, poll() wakes this often to notice that it has ended even
// when a grandchild it left behind keeps its pipes open.
constexpr auto CHILD_CHECK = std::chrono::milliseconds(50);
// Longer limits are no limit; this keeps the deadline arithmetic from overflowing.
constexpr double LONGEST_LIMIT_SECONDS = 1e8;
constexpr std::size_t READ_CHUNK = 64 * 1024;
// An ended child's output is all in its pipe, and no pipe holds more than this by
// default; the bound keeps a grandchild that keeps writing from holding the run.
constexpr std::size_t DRAIN_LIMIT = 1024 * 1024;

[[noreturn]] void throw_errno(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), what);
}

// The program file execvp would run: a name with a slash as it is, otherwise the
// first executable regular file of that name on PATH.
std::string find_program(const std::string& name) {
    if (name.empty()) throw_errno(ENOENT, "find program");
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    const std::string_view dirs = path && *path ? path : "/bin:/usr/bin";
    int failure = ENOENT;
    for (std::size_t begin = 0; begin <= dirs.size();) {
        std::size_t end = dirs.find(':', begin);
        if (end == std::string_view::npos) end = dirs.size();
        std::string candidate(dirs.substr(begin, end - begin));
        if (candidate.empty()) candidate = ".";
        candidate.append("/").append(name);
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
            failure = EACCES;
        }
        begin = end + 1;
    }
    throw_errno(failure, "find program");
}

// The NUL-terminated pointer array exec wants; it points into args.
class Argv {
public:
    explicit Argv(const Args& args) {
        for (const std::string& arg : args) pointers_.push_back(const_cast<char*>(arg.c_str()));
        pointers_.push_back(nullptr);
    }
    char* const* get() const { return pointers_.data(); }

private:
    std::vector<char*> pointers_;
};

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

int exit_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Reads what is there now: the bytes read, or 0 when nothing is waiting or the
// pipe has closed (then the descriptor is released).
std::size_t read_chunk(OutputSink& sink, std::string& buffer) {
    for (;;) {
        const ssize_t count = ::read(sink.fd.get(), buffer.data(), buffer.size());
        if (count > 0) {
            sink.on_chunk(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
            return static_cast<std::size_t>(count);
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        sink.fd.reset();
        return 0;
    }
}

// What an ended child wrote is already in its pipes: take it without waiting.
void drain(std::vector<OutputSink>& outputs, std::string& buffer) {
    for (OutputSink& sink : outputs) {
        for (std::size_t drained = 0; sink.fd && drained < DRAIN_LIMIT;) {
            const std::size_t count = read_chunk(sink, buffer);
            if (count == 0) break;
            drained += count;
        }
    }
}

// Between fork and exec only async-signal-safe calls are allowed.
[[noreturn]] void report_and_exit(int report_fd, int error) {
    ssize_t ignored = ::write(report_fd, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

void reset_signals_after_fork() {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

void Fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

Pipe make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw_errno(errno, "pipe");
    Pipe pipe{Fd(ends[0]), Fd(ends[1])};
    const int flags = ::fcntl(ends[0], F_GETFL);
    if (flags < 0 || ::fcntl(ends[0], F_SETFL, flags | O_NONBLOCK) != 0) throw_errno(errno, "pipe");
    return pipe;
}

// ---------------------------------------------------------------- Deadline

Deadline::Deadline(double seconds, std::stop_token stop) : stop_(std::move(stop)) {
    if (std::isfinite(seconds) && seconds > 0 && seconds < LONGEST_LIMIT_SECONDS) {
        at_ = steady_clock::now() +
              std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(seconds));
    }
}

bool Deadline::passed() const { return stop_.stop_requested() || (at_ && steady_clock::now() >= *at_); }

steady_clock::duration Deadline::left(steady_clock::duration cap) const {
    if (!at_) return cap;
    return std::clamp(*at_ - steady_clock::now(), steady_clock::duration::zero(), cap);
}

// ---------------------------------------------------------------- Child

Child Child::start(const Args& args, ChildStreams streams) {
    if (args.empty()) throw_errno(EINVAL, "start");
    const std::string program = find_program(args.front());
    const Argv argv(args);

    SpawnActions actions;
    posix_spawn_file_actions_addopen(&actions.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (streams.out >= 0) posix_spawn_file_actions_adddup2(&actions.actions, streams.out, STDOUT_FILENO);
    if (streams.err >= 0) posix_spawn_file_actions_adddup2(&actions.actions, streams.err, STDERR_FILENO);
    if (streams.fd3 >= 0) posix_spawn_file_actions_adddup2(&actions.actions, streams.fd3, 3);

    // A group of its own (so a time-out reaches the grandchildren), and none of
    // this process's ignored or blocked signals.
    SpawnAttributes attributes;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setflags(&attributes.attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes.attributes, 0);
    posix_spawnattr_setsigmask(&attributes.attributes, &none);
    posix_spawnattr_setsigdefault(&attributes.attributes, &all);

    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions.actions, &attributes.attributes, argv.get(),
                                    environ);
    if (error != 0) throw_errno(error, "spawn");
    return Child(pid);
}

Child::~Child() { kill_group(); }

std::optional<int> Child::try_reap() {
    if (pid_ < 0) return std::nullopt;
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid_, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0) return std::nullopt;
    pid_ = -1;
    return reaped < 0 ? -1 : exit_code(status);
}

std::optional<int> Child::finish_by(const Deadline& deadline) {
    // Without a descriptor to poll, wait in short naps that grow while the
    // child keeps running, so a quick exit is seen quickly.
    steady_clock::duration nap = std::chrono::microseconds(100);
    while (pid_ >= 0) {
        if (std::optional<int> code = try_reap()) return code;
        if (deadline.passed()) {
            kill_group();
            return std::nullopt;
        }
        std::this_thread::sleep_for(deadline.left(nap));
        nap = std::min<steady_clock::duration>(nap * 2, std::chrono::milliseconds(20));
    }
    return -1;  // reaped before: the code is gone
}

void Child::kill_group() {
    if (pid_ < 0) return;
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

// ---------------------------------------------------------------- output

namespace {

// Waits for output on the open pipes until the deadline's next check and reads
// what came; false when every pipe is closed. Its buffers serve every round.
class OutputWait {
public:
    bool read_some(std::vector<OutputSink>& outputs, const Deadline& deadline) {
        polled_.clear();
        polled_sinks_.clear();
        for (OutputSink& sink : outputs) {
            if (!sink.fd) continue;
            polled_.push_back({sink.fd.get(), POLLIN, 0});
            polled_sinks_.push_back(&sink);
        }
        if (polled_.empty()) return false;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline.left(CHILD_CHECK));
        const int ready = ::poll(polled_.data(), polled_.size(), static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR) throw_errno(errno, "poll");
        for (std::size_t i = 0; ready > 0 && i < polled_.size(); ++i) {
            if (polled_[i].revents != 0) read_chunk(*polled_sinks_[i], buffer_);
        }
        return true;
    }
    void drain_all(std::vector<OutputSink>& outputs) { drain(outputs, buffer_); }

private:
    std::string buffer_ = std::string(READ_CHUNK, '\0');
    std::vector<pollfd> polled_;
    std::vector<OutputSink*> polled_sinks_;
};

bool any_open(const std::vector<OutputSink>& outputs) {
    return std::any_of(outputs.begin(), outputs.end(), [](const OutputSink& sink) { return bool(sink.fd); });
}

}  // namespace

std::optional<int> collect(Child& child, std::vector<OutputSink>& outputs, const Deadline& deadline) {
    OutputWait output;
    for (;;) {
        if (std::optional<int> code = child.try_reap()) {
            output.drain_all(outputs);
            return code;
        }
        if (!any_open(outputs)) return child.finish_by(deadline);
        if (deadline.passed()) {
            child.kill_group();
            return std::nullopt;
        }
        output.read_some(outputs, deadline);
    }
}

bool read_until_closed(std::vector<OutputSink>& outputs, std::size_t watched, const Deadline& deadline) {
    OutputWait output;
    while (outputs[watched].fd) {
        if (deadline.passed()) {
            output.drain_all(outputs);
            return false;
        }
        output.read_some(outputs, deadline);
    }
    output.drain_all(outputs);
    return true;
}

// ---------------------------------------------------------------- detached

namespace {

// This process's environment with `extra` set on top, as "NAME=value" texts.
Args environment_with(const ChildEnvironment& extra) {
    Args entries;
    for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
    for (const EnvironmentVariable& variable : extra) {
        const std::string prefix = variable.name + "=";
        std::erase_if(entries, [&](const std::string& entry) { return entry.starts_with(prefix); });
        entries.push_back(prefix + variable.value);
    }
    return entries;
}

}  // namespace

void start_detached(const Args& args, const ChildEnvironment& extra, const std::filesystem::path& folder) {
    if (args.empty()) throw_errno(EINVAL, "start");
    const std::string program = find_program(args.front());
    const Argv argv(args);
    const Args environment = environment_with(extra);
    const Argv envp(environment);
    const Fd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null) throw_errno(errno, "open /dev/null");
    // The grandchild writes its exec error here; a successful exec closes it empty.
    Pipe report = make_pipe();

    const pid_t middle = ::fork();
    if (middle < 0) throw_errno(errno, "fork");
    if (middle == 0) {
        ::setsid();
        const pid_t pid = ::fork();
        if (pid < 0) report_and_exit(report.write.get(), errno);
        if (pid > 0) ::_exit(0);
        reset_signals_after_fork();
        ::dup2(null.get(), STDIN_FILENO);
        ::dup2(null.get(), STDOUT_FILENO);
        ::dup2(null.get(), STDERR_FILENO);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) report_and_exit(report.write.get(), errno);
        ::execve(program.c_str(), argv.get(), envp.get());
        report_and_exit(report.write.get(), errno);
    }
    report.write.reset();
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }

    int error = 0;
    std::size_t got = 0;
    while (got < sizeof error) {
        pollfd waiting{report.read.get(), POLLIN, 0};
        if (::poll(&waiting, 1, -1) < 0 && errno != EINTR) throw_errno(errno, "poll");
        const ssize_t count = ::read(report.read.get(), reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (count == 0) break;
        if (count > 0) got += static_cast<std::size_t>(count);
        else if (errno != EINTR && errno != EAGAIN) throw_errno(errno, "read");
    }
    if (got == sizeof error) throw_errno(error, "exec");
}

}  // namespace quarvel::platform::host
