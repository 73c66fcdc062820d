#pragma once

// POSIX child processes for the host implementation. A child is started from an
// argument vector, never through a shell, in a process group of its own so that a
// time-out kills it together with everything it started. Every descriptor made
// here is close-on-exec, so concurrent runs never leak their pipes into each
// other's children. Failures to start throw std::system_error; the callers turn
// them into results.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace quarvel::platform::host {

// A file descriptor owned by one object.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Both ends close-on-exec; the read end is non-blocking so that a pipe can be
// drained without waiting on a writer that never closes it.
struct Pipe {
    Fd read;
    Fd write;
};
Pipe make_pipe();

// The point at which a run gives up: a time limit, or a stop request. A limit that
// is not a positive, finite number of seconds means no limit.
class Deadline {
public:
    explicit Deadline(double seconds, std::stop_token stop = {});
    bool passed() const;
    // The time left, at most cap.
    std::chrono::steady_clock::duration left(std::chrono::steady_clock::duration cap) const;

private:
    std::optional<std::chrono::steady_clock::time_point> at_;
    std::stop_token stop_;
};

// Where a started child's standard output and standard error go: a descriptor to
// duplicate onto the stream, or -1 to share this process's own. Standard input is
// always /dev/null.
struct ChildStreams {
    int out = -1;
    int err = -1;
    int fd3 = -1;  // a further descriptor the child gets as its descriptor 3
};

// A started child that this process must reap. The destructor kills and reaps a
// child that is still running, so no path leaves a zombie or a stray group.
class Child {
public:
    static Child start(const Args& args, ChildStreams streams);

    Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    Child& operator=(Child&&) = delete;
    Child(const Child&) = delete;
    ~Child();

    // The exit code once the child has ended (128 + the signal when killed by one).
    std::optional<int> try_reap();
    // Waits for the exit until the deadline; past it, kills the child's group.
    // nothing: the time ran out and the group was killed.
    std::optional<int> finish_by(const Deadline& deadline);
    // SIGKILL to the whole process group, then reap the child.
    void kill_group();

private:
    explicit Child(pid_t pid) : pid_(pid) {}
    pid_t pid_ = -1;  // -1 once reaped
};

// One pipe read end and what to do with each chunk read from it.
struct OutputSink {
    Fd fd;
    std::function<void(std::string_view)> on_chunk;
};

// Reads the pipes, handing each chunk to its sink, until the child has ended and
// what it wrote is drained, or until the deadline (then the group is killed).
// Output that a left-behind grandchild writes after the child ended is not waited
// for. The exit code, or nothing after a time-out.
std::optional<int> collect(Child& child, std::vector<OutputSink>& outputs, const Deadline& deadline);

// Reads the pipes, handing each chunk to its sink, until outputs[watched] has
// closed, then takes what the others already hold. false: the deadline passed
// first (nothing is killed).
bool read_until_closed(std::vector<OutputSink>& outputs, std::size_t watched, const Deadline& deadline);

// Starts a program in a session of its own, with its streams on /dev/null, and
// does not wait for it: an intermediate process forks it and exits at once, so it
// is never this process's child and never lingers as a zombie. Throws when the
// program cannot be executed. Its environment is this process's with `extra` set on
// top; a folder given is its current folder.
void start_detached(const Args& args, const ChildEnvironment& extra = {}, const std::filesystem::path& folder = {});

}  // namespace quarvel::platform::host
