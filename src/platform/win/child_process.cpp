#include "platform/win/child_process.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "platform/child_environment.h"
#include "platform/text.h"
#include "platform/win/command_line.h"
#include "platform/win/standard_rights.h"
#include "platform/win/system_error.h"
#include "platform/win/system_folders.h"
#include "platform/win/unique_handle.h"
#include "platform/win/wide.h"

namespace quarvel::platform {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// After a kill, how long the dying tree may take to let go of our pipes.
constexpr std::chrono::seconds KILL_GRACE{5};
// After the child ended, how long a process it started may keep our pipes open
// before we stop reading. What the child wrote is in the pipe by then.
constexpr std::chrono::seconds OUTPUT_LINGER{2};

std::string start_failure(const ChildCommand& command, const std::string& reason) {
    return "Could not start " + command.name + ": " + reason;
}

// ---------------------------------------------------------------- pipes

// One pipe from the child to us. Our end is a named pipe opened for overlapped
// reads, so both streams and the child's exit are waited for on one thread; the
// child's end is an ordinary inheritable handle.
struct Pipe {
    UniqueHandle ours;
    UniqueHandle childs;
};

bool make_pipe(Pipe& pipe) {
    static std::atomic<unsigned> serial{0};
    const std::wstring name = L"\\\\.\\pipe\\quarvel-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(serial.fetch_add(1));
    constexpr DWORD BUFFER = 64 * 1024;
    pipe.ours.reset(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                                     BUFFER, 0, nullptr));
    if (!pipe.ours) return false;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    pipe.childs.reset(CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &inheritable, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(pipe.childs);
}

class PipeReader {
public:
    PipeReader(UniqueHandle pipe, const OutputSink& sink)
        : pipe_(std::move(pipe)), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), sink_(sink) {}

    bool open() const { return open_; }
    HANDLE event() const { return event_.get(); }

    void start() {
        if (!event_) {
            open_ = false;
            return;
        }
        overlapped_ = {};
        overlapped_.hEvent = event_.get();
        if (ReadFile(pipe_.get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), nullptr, &overlapped_) ||
            GetLastError() == ERROR_IO_PENDING) {
            pending_ = true;
        } else {
            open_ = false;  // the child's end is closed already
        }
    }

    // Takes a finished read and starts the next one.
    void on_signalled() {
        if (collect(false) && open_) start();
    }

    // Gives up on a read still waiting for data that will not come in time.
    void cancel() {
        if (pending_) {
            CancelIoEx(pipe_.get(), &overlapped_);
            collect(true);
        }
        open_ = false;
    }

private:
    // true when the read is over (with data, at the end of the stream, or cancelled).
    bool collect(bool wait) {
        DWORD count = 0;
        if (GetOverlappedResult(pipe_.get(), &overlapped_, &count, wait ? TRUE : FALSE)) {
            pending_ = false;
            if (count > 0 && sink_) sink_(std::string_view(buffer_.data(), count));
            return true;
        }
        if (GetLastError() == ERROR_IO_INCOMPLETE) return false;
        pending_ = false;
        open_ = false;  // ERROR_BROKEN_PIPE: every writer has let go
        return true;
    }

    UniqueHandle pipe_;
    UniqueHandle event_;
    const OutputSink& sink_;
    OVERLAPPED overlapped_{};
    std::array<char, 16 * 1024> buffer_{};
    bool pending_ = false;
    bool open_ = true;
};

DWORD milliseconds_until(const std::optional<SteadyTime>& until) {
    if (!until) return INFINITE;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1));
}

// Serves the pipes until the process has ended and every pipe is closed, or until
// `until` or the stop event; process_ended tells which.
void pump(HANDLE process, bool& process_ended, std::vector<std::unique_ptr<PipeReader>>& readers,
          std::optional<SteadyTime> until, HANDLE stop = nullptr) {
    std::vector<HANDLE> handles;
    std::vector<PipeReader*> owners;
    while (true) {
        handles.clear();
        owners.clear();
        if (!process_ended) {
            handles.push_back(process);
            owners.push_back(nullptr);
            if (stop) {
                handles.push_back(stop);
                owners.push_back(nullptr);
            }
        }
        for (auto& reader : readers) {
            if (reader->open()) {
                handles.push_back(reader->event());
                owners.push_back(reader.get());
            }
        }
        if (handles.empty()) return;
        const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                                  milliseconds_until(until));
        if (woke >= WAIT_OBJECT_0 + handles.size()) return;  // time is up (or the wait failed)
        if (stop && handles[woke - WAIT_OBJECT_0] == stop) return;
        PipeReader* owner = owners[woke - WAIT_OBJECT_0];
        if (owner) {
            owner->on_signalled();
        } else {
            process_ended = true;
            const SteadyTime linger_end = std::chrono::steady_clock::now() + OUTPUT_LINGER;
            if (!until || linger_end < *until) until = linger_end;
        }
    }
}

// ---------------------------------------------------------------- the job

UniqueHandle make_kill_on_close_job() {
    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) job.reset();
    return job;
}

// A child that ended in time may have started programs that are meant to outlive
// it (an uninstaller copies itself away and restarts); closing the job must not
// take them down.
void release_job(HANDLE job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
}

// Kills everything in the job and waits, a bounded while, until it is all gone,
// so that a caller who checks finds no survivor.
void kill_job(HANDLE job) {
    TerminateJobObject(job, 1);
    const auto until = std::chrono::steady_clock::now() + KILL_GRACE;
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    while (QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof(accounting),
                                     nullptr) &&
           accounting.ActiveProcesses > 0 && std::chrono::steady_clock::now() < until) {
        Sleep(10);
    }
}

// ---------------------------------------------------------------- start

// Only the handles meant for the child are inherited, so that children started at
// the same time from other threads never hold each other's pipes open.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        list_ = list;
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
        }
    }
    ~InheritedHandles() {
        if (list_) DeleteProcThreadAttributeList(list_);
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

struct Started {
    UniqueHandle process;
    UniqueHandle thread;
};

// CreateProcessW itself, or CreateProcessAsUserW with a token; `error` holds the
// system's reason when it answers false. A null environment block is this
// process's own, as an empty folder is.
bool create_process(const ChildCommand& command, DWORD flags, STARTUPINFOEXW& startup, bool inherit, Started& started,
                    std::string& error, const std::wstring* environment = nullptr,
                    const std::filesystem::path& folder = {}, HANDLE token = nullptr) {
    std::vector<wchar_t> line(command.command_line.begin(), command.command_line.end());
    line.push_back(L'\0');
    std::vector<wchar_t> block;
    if (environment) {
        block.assign(environment->begin(), environment->end());
        flags |= CREATE_UNICODE_ENVIRONMENT;
    }
    PROCESS_INFORMATION info{};
    void* const block_or_own = environment ? block.data() : nullptr;
    const wchar_t* const folder_or_own = folder.empty() ? nullptr : folder.c_str();
    const BOOL created =
        token ? CreateProcessAsUserW(token, command.application.c_str(), line.data(), nullptr, nullptr,
                                     inherit ? TRUE : FALSE, flags, block_or_own, folder_or_own, &startup.StartupInfo,
                                     &info)
              : CreateProcessW(command.application.c_str(), line.data(), nullptr, nullptr, inherit ? TRUE : FALSE,
                               flags, block_or_own, folder_or_own, &startup.StartupInfo, &info);
    if (!created) {
        error = last_error_text();
        return false;
    }
    started.process.reset(info.hProcess);
    started.thread.reset(info.hThread);
    return true;
}

// ---------------------------------------------------------------- environment

// A variable's name in one entry of an environment block. The entries that keep
// a drive's current folder ("=C:=C:\\Games") begin with "=", which is part of the name.
std::wstring_view variable_name(std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); }

bool same_name(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool name_before(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_LESS_THAN;
}

// This process's environment with `extra` set on top, as the block CreateProcessW
// takes: entries ended by a NUL each, sorted by name without regard to case as
// Windows keeps them, and a NUL after the last.
std::wstring environment_block(const ChildEnvironment& extra) {
    std::vector<std::wstring> entries;
    if (wchar_t* own = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = own; *entry; entry += std::wstring_view(entry).size() + 1) entries.emplace_back(entry);
        FreeEnvironmentStringsW(own);
    }
    for (const EnvironmentVariable& variable : extra) {
        const std::wstring name = widen(variable.name);
        std::erase_if(entries, [&](const std::wstring& entry) { return same_name(variable_name(entry), name); });
        entries.push_back(name + L"=" + widen(variable.value));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return name_before(variable_name(a), variable_name(b));
    });
    std::wstring block;
    for (const std::wstring& entry : entries) block.append(entry).push_back(L'\0');
    if (entries.empty()) block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

}  // namespace

ChildCommand child_command(const Args& args) {
    const std::string system32 = narrow(system_directory().wstring());
    const std::string program = resolve_program(args.empty() ? std::string() : args.front(), system32);
    return {widen(program), widen(build_command_line(program, args)), args.empty() ? std::string() : args.front()};
}

ChildOutcome run_child(const ChildCommand& command, Capture capture, const OutputSink& on_out,
                       const OutputSink& on_err, double timeout_seconds, AtTimeLimit at_limit, std::stop_token stop) {
    ChildOutcome outcome;
    // A stop request sets an event the wait below watches with the child's own handles.
    UniqueHandle stop_event;
    std::optional<std::stop_callback<std::function<void()>>> on_stop;
    if (stop.stop_possible()) {
        stop_event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (stop_event) on_stop.emplace(stop, std::function<void()>([event = stop_event.get()] { SetEvent(event); }));
    }
    std::optional<SteadyTime> deadline;
    if (timeout_seconds > 0) {
        deadline = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(timeout_seconds));
    }

    Pipe out;
    Pipe err;
    UniqueHandle nothing_to_read;
    if (capture != Capture::None) {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        nothing_to_read.reset(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                          OPEN_EXISTING, 0, nullptr));
        if (!nothing_to_read || !make_pipe(out) || (capture == Capture::Separate && !make_pipe(err))) {
            outcome.error = start_failure(command, last_error_text());
            return outcome;
        }
    }

    UniqueHandle job = make_kill_on_close_job();
    if (!job) {
        outcome.error = start_failure(command, last_error_text());
        return outcome;
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(STARTUPINFOW);
    DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED;
    std::vector<HANDLE> inherited;
    if (capture != Capture::None) {
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = nothing_to_read.get();
        startup.StartupInfo.hStdOutput = out.childs.get();
        startup.StartupInfo.hStdError = capture == Capture::Separate ? err.childs.get() : out.childs.get();
        inherited = {nothing_to_read.get(), out.childs.get()};
        if (capture == Capture::Separate) inherited.push_back(err.childs.get());
    }
    InheritedHandles handle_list(inherited);
    if (!inherited.empty() && handle_list.list()) {
        startup.StartupInfo.cb = sizeof(STARTUPINFOEXW);
        startup.lpAttributeList = handle_list.list();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    Started child;
    std::string reason;
    if (!create_process(command, flags, startup, !inherited.empty(), child, reason)) {
        outcome.error = start_failure(command, reason);
        return outcome;
    }
    if (!AssignProcessToJobObject(job.get(), child.process.get())) {
        reason = last_error_text();
        TerminateProcess(child.process.get(), 1);
        outcome.error = start_failure(command, reason);
        return outcome;
    }
    ResumeThread(child.thread.get());
    outcome.started = true;

    // Our copies of the child's ends must go, or the pipes would never close.
    nothing_to_read.reset();
    out.childs.reset();
    err.childs.reset();

    std::vector<std::unique_ptr<PipeReader>> readers;
    if (capture != Capture::None) readers.push_back(std::make_unique<PipeReader>(std::move(out.ours), on_out));
    if (capture == Capture::Separate) readers.push_back(std::make_unique<PipeReader>(std::move(err.ours), on_err));
    for (auto& reader : readers) reader->start();

    bool ended = false;
    pump(child.process.get(), ended, readers, deadline, stop_event.get());
    if (!ended && at_limit == AtTimeLimit::LeaveRunning && !stop.stop_requested()) {
        // What it writes from now on has no reader; a program that waits for its
        // user in a window of its own writes nothing.
        outcome.left_running = true;
        outcome.error = command.name + " still running after " + plain_number(timeout_seconds) + " s.";
        for (auto& reader : readers) reader->cancel();
        release_job(job.get());
        return outcome;
    }
    if (!ended) {
        outcome.timed_out = true;
        outcome.error = stop.stop_requested() ? command.name + " was stopped."
                                              : command.name + " timed out after " + plain_number(timeout_seconds) + " s.";
        kill_job(job.get());
        pump(child.process.get(), ended, readers, std::chrono::steady_clock::now() + KILL_GRACE);
    }
    // A process the child started may still hold a pipe after the child ended;
    // what it writes later is not the child's output.
    for (auto& reader : readers) reader->cancel();

    if (!outcome.timed_out) {
        DWORD code = 0;
        if (GetExitCodeProcess(child.process.get(), &code)) outcome.exit_code = static_cast<int>(code);
        release_job(job.get());
    }
    return outcome;
}

Result start_child(const ChildCommand& command, const ChildEnvironment* environment,
                   const std::filesystem::path& folder, ChildRights rights) {
    if (environment) {
        if (const std::string invalid = child_environment_error(*environment); !invalid.empty()) {
            return {false, start_failure(command, invalid)};
        }
    }
    // A child meant to have standard rights never falls back on ours: without
    // the token it does not start.
    UniqueHandle token;
    if (rights == ChildRights::Standard) {
        std::string reason;
        token = standard_rights_token(reason);
        if (!token) {
            return {false, start_failure(command, "this program's administrator rights could not be left out (" +
                                                      reason + ")")};
        }
    }
    const std::optional<std::wstring> block =
        environment ? std::optional<std::wstring>(environment_block(*environment)) : std::nullopt;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(STARTUPINFOW);
    Started child;
    std::string reason;
    if (!create_process(command, CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, startup, false, child, reason,
                        block ? &*block : nullptr, folder, token.get())) {
        return {false, start_failure(command, reason)};
    }
    return {true, ""};
}

}  // namespace quarvel::platform
