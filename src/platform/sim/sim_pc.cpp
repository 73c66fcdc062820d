#include "platform/sim/sim_pc.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/native.h"
#include "platform/text.h"

namespace quarvel::platform::sim {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace {

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return result;
}

std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

std::string hive_name(Hive hive) { return hive == Hive::HKCU ? "HKCU" : "HKLM"; }

std::string refusal_key(Hive hive, const std::string& path) {
    std::string key = hive_name(hive);
    for (const auto& part : split_path(path)) key += "\\" + lower(part);
    return key;
}

const char* type_word(RegType type) {
    switch (type) {
        case RegType::Dword: return "DWORD";
        case RegType::Qword: return "QWORD";
        case RegType::Sz: return "SZ";
        case RegType::ExpandSz: return "EXPAND_SZ";
        case RegType::MultiSz: return "MULTI_SZ";
        case RegType::Binary: return "BINARY";
    }
    return "SZ";
}

RegType type_from_word(const std::string& word) {
    for (RegType type : {RegType::Dword, RegType::Qword, RegType::Sz, RegType::ExpandSz, RegType::MultiSz,
                         RegType::Binary}) {
        if (word == type_word(type)) return type;
    }
    return RegType::Sz;
}

ordered_json value_to_json(const RegValue& value) {
    if (auto* number = std::get_if<std::uint64_t>(&value)) return *number;
    if (auto* text = std::get_if<std::string>(&value)) return *text;
    if (auto* list = std::get_if<std::vector<std::string>>(&value)) return *list;
    static constexpr char HEX[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : std::get<Bytes>(value)) {
        hex.push_back(HEX[byte >> 4]);
        hex.push_back(HEX[byte & 15]);
    }
    return hex;
}

RegValue value_from_json(RegType type, const ordered_json& data) {
    switch (type) {
        case RegType::Dword:
        case RegType::Qword: return data.get<std::uint64_t>();
        case RegType::MultiSz: return data.get<std::vector<std::string>>();
        case RegType::Binary: {
            Bytes bytes;
            const auto hex = data.get<std::string>();
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            }
            return bytes;
        }
        default: return data.get<std::string>();
    }
}

// Only names scratch files and folders; nothing secret depends on it.
std::string random_tag() {
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    return std::to_string(seed()) + "-" + std::to_string(counter++);
}

fs::path fresh_temp_dir() {
    const auto name = "quarvel-sim-" + random_tag();
    fs::path dir = fs::temp_directory_path() / name;
    fs::create_directories(dir);
    return dir;
}

std::string format_seconds(double seconds) {
    std::ostringstream text;
    text << seconds;
    return text.str();
}

}  // namespace

// ---------------------------------------------------------------- registry keys

struct SimPc::Key {
    std::string name;
    std::vector<std::unique_ptr<Key>> children;  // kept in case-insensitive name order
    std::vector<RegEntry> values;                 // kept in creation order

    Key* child(const std::string& child_name) {
        const auto wanted = lower(child_name);
        for (auto& c : children) {
            if (lower(c->name) == wanted) return c.get();
        }
        return nullptr;
    }

    Key* add_child(const std::string& child_name) {
        if (Key* existing = child(child_name)) return existing;
        auto key = std::make_unique<Key>();
        key->name = child_name;
        const auto wanted = lower(child_name);
        auto at = std::find_if(children.begin(), children.end(),
                               [&](const auto& c) { return lower(c->name) > wanted; });
        return children.insert(at, std::move(key))->get();
    }

    RegEntry* value(const std::string& value_name) {
        const auto wanted = lower(value_name);
        for (auto& v : values) {
            if (lower(v.name) == wanted) return &v;
        }
        return nullptr;
    }

    ordered_json to_json() const {
        ordered_json json = ordered_json::object();
        ordered_json vals = ordered_json::array();
        for (const auto& v : values) {
            vals.push_back({{"name", v.name}, {"type", type_word(v.type)}, {"data", value_to_json(v.value)}});
        }
        json["values"] = std::move(vals);
        ordered_json keys = ordered_json::object();
        for (const auto& c : children) keys[c->name] = c->to_json();
        json["keys"] = std::move(keys);
        return json;
    }

    void from_json(const ordered_json& json) {
        const ordered_json stored_values = json.value("values", ordered_json::array());
        for (const auto& v : stored_values) {
            const RegType type = type_from_word(v.value("type", "SZ"));
            values.push_back({v.value("name", ""), type, value_from_json(type, v.at("data"))});
        }
        const ordered_json stored_keys = json.value("keys", ordered_json::object());
        for (const auto& [child_name, child_json] : stored_keys.items()) {
            add_child(child_name)->from_json(child_json);
        }
    }
};

// ---------------------------------------------------------------- the seam's parts

class SimRegistry final : public Registry {
public:
    explicit SimRegistry(SimPc& pc) : pc_(pc) {}

    std::optional<RegEntry> read(Hive hive, const std::string& path, const std::string& name) override {
        std::lock_guard guard(pc_.mutex_);
        if (pc_.refused(hive, path)) return std::nullopt;
        SimPc::Key* key = pc_.find_key(hive, path);
        if (!key) return std::nullopt;
        RegEntry* entry = key->value(name);
        if (!entry) return std::nullopt;
        return *entry;
    }

    RegOutcome write(Hive hive, const std::string& path, const std::string& name, RegType type,
                     const RegValue& value) override {
        std::lock_guard guard(pc_.mutex_);
        if (auto refusal = write_refusal(hive, path)) return *refusal;
        SimPc::Key* key = pc_.make_key(hive, path);
        if (RegEntry* entry = key->value(name)) {
            entry->type = type;
            entry->value = value;
        } else {
            key->values.push_back({name, type, value});
        }
        pc_.changed();
        return {};
    }

    RegOutcome delete_value(Hive hive, const std::string& path, const std::string& name) override {
        std::lock_guard guard(pc_.mutex_);
        if (auto refusal = write_refusal(hive, path)) return *refusal;
        SimPc::Key* key = pc_.find_key(hive, path);
        if (!key || !key->value(name)) return {RegStatus::NotFound, "The system cannot find the file specified."};
        const auto wanted = lower(name);
        std::erase_if(key->values, [&](const RegEntry& e) { return lower(e.name) == wanted; });
        pc_.changed();
        return {};
    }

    bool key_exists(Hive hive, const std::string& path) override {
        std::lock_guard guard(pc_.mutex_);
        return !pc_.refused(hive, path) && pc_.find_key(hive, path) != nullptr;
    }

    RegOutcome create_key(Hive hive, const std::string& path) override {
        std::lock_guard guard(pc_.mutex_);
        if (auto refusal = write_refusal(hive, path)) return *refusal;
        pc_.make_key(hive, path);
        pc_.changed();
        return {};
    }

    RegOutcome delete_key(Hive hive, const std::string& path) override {
        std::lock_guard guard(pc_.mutex_);
        if (auto refusal = write_refusal(hive, path)) return *refusal;
        if (!pc_.find_key(hive, path)) return {RegStatus::NotFound, "The system cannot find the file specified."};
        pc_.remove_key(hive, path);
        return {};
    }

    std::vector<std::string> sub_keys(Hive hive, const std::string& path) override {
        std::lock_guard guard(pc_.mutex_);
        std::vector<std::string> names;
        if (pc_.refused(hive, path)) return names;
        if (SimPc::Key* key = pc_.find_key(hive, path)) {
            for (const auto& c : key->children) names.push_back(c->name);
        }
        return names;
    }

    std::vector<RegEntry> values(Hive hive, const std::string& path) override {
        std::lock_guard guard(pc_.mutex_);
        if (pc_.refused(hive, path)) return {};
        SimPc::Key* key = pc_.find_key(hive, path);
        return key ? key->values : std::vector<RegEntry>{};
    }

private:
    std::optional<RegOutcome> write_refusal(Hive hive, const std::string& path) {
        if (pc_.refused(hive, path) || (hive == Hive::HKLM && !pc_.elevated_)) {
            return RegOutcome{RegStatus::AccessDenied, "Access is denied."};
        }
        return std::nullopt;
    }

    SimPc& pc_;
};

class SimProcesses final : public Processes {
public:
    explicit SimProcesses(SimPc& pc) : pc_(pc) {}

    CommandOutput run(const Args& args, double timeout_seconds) override {
        auto answer = pc_.dispatch(args);
        if (!answer) return {false, false, -1, "", "", "The system cannot find the file specified."};
        if (answer->hang) return timed_out(timeout_seconds);
        return {true, false, answer->exit_code, normalize_line_ends(answer->out), normalize_line_ends(answer->err), ""};
    }

    ProcessExit run_streaming(const Args& args, const std::function<void(std::string_view)>& on_output,
                              double timeout_seconds) override {
        auto answer = pc_.dispatch(args);
        if (!answer) return {false, false, -1, "The system cannot find the file specified."};
        if (!answer->out.empty()) on_output(answer->out);
        if (!answer->err.empty()) on_output(answer->err);
        if (answer->hang) return to_exit(timed_out(timeout_seconds));
        return {true, false, answer->exit_code, ""};
    }

    ProcessExit run_wait(const Args& args, double timeout_seconds) override {
        auto answer = pc_.dispatch(args);
        if (!answer) return {false, false, -1, "The system cannot find the file specified."};
        if (answer->hang) return to_exit(timed_out(timeout_seconds));
        return {true, false, answer->exit_code, ""};
    }

    Result start_detached(const Args& args) override {
        std::lock_guard guard(pc_.mutex_);
        pc_.command_log_.push_back(args);
        pc_.detached_.push_back(args);
        return {true, ""};
    }

    ProcessExit run_shell_line(const std::string& command_line, double timeout_seconds) override {
        return run_wait({"cmd", "/d", "/s", "/c", command_line}, timeout_seconds);
    }

private:
    static CommandOutput timed_out(double seconds) {
        return {true, true, -1, "", "", "The command timed out after " + format_seconds(seconds) + " s."};
    }
    static ProcessExit to_exit(const CommandOutput& output) {
        return {output.started, output.timed_out, output.exit_code, output.error};
    }

    SimPc& pc_;
};

class SimElevation final : public Elevation {
public:
    explicit SimElevation(SimPc& pc) : pc_(pc) {}

    bool is_elevated() override {
        std::lock_guard guard(pc_.mutex_);
        return pc_.elevated_;
    }

    ElevatedStart start_elevated(const std::string& file, const std::string& parameters, int show,
                                 double wait_seconds) override {
        std::lock_guard guard(pc_.mutex_);
        pc_.elevated_calls_.push_back({file, parameters, show, wait_seconds > 0});
        if (!pc_.elevation_accepted_) return {false, std::nullopt, ""};
        return {true, wait_seconds > 0 ? std::optional<int>(0) : std::nullopt, ""};
    }

private:
    SimPc& pc_;
};

class SimShell final : public Shell {
public:
    explicit SimShell(SimPc& pc) : pc_(pc) {}

    Result open_url(const std::string& url) override {
        std::function<Result(const std::string&)> opener;
        {
            std::lock_guard guard(pc_.mutex_);
            pc_.shell_calls_.push_back({"open_url", url});
            opener = pc_.url_opener_;
        }
        // The opener may talk to servers of this process: never call it under the lock.
        return opener ? opener(url) : Result{true, ""};
    }

    Result open_path(const std::filesystem::path& path) override { return record("open_path", path); }
    Result show_in_folder(const std::filesystem::path& path) override { return record("show_in_folder", path); }

    Result empty_recycle_bin() override;

private:
    Result record(const char* verb, const std::filesystem::path& path) {
        std::lock_guard guard(pc_.mutex_);
        pc_.shell_calls_.push_back({verb, path.string()});
        return {true, ""};
    }

    SimPc& pc_;
};

class SimFiles final : public Files {
public:
    explicit SimFiles(SimPc& pc) : pc_(pc) {}

    fs::path known_folder(KnownFolder folder) override { return pc_.folder(folder); }
    fs::path own_executable() override { return pc_.folder(KnownFolder::ProgramFiles) / "Quarvel" / "Quarvel.exe"; }

    Result atomic_replace(const fs::path& from, const fs::path& to) override {
        std::error_code error;
        fs::rename(from, to, error);
        if (error) return {false, error.message()};
        return {true, ""};
    }

    TreeRemoval remove_tree(const fs::path& folder, bool remove_root) override {
        TreeRemoval removal;
        // A link named as the root is never followed either: it goes itself, or stays.
        std::error_code error;
        if (remove_root) {
            remove_entry(folder, removal);
        } else if (!fs::is_symlink(fs::symlink_status(folder, error)) && !error) {
            remove_children(folder, removal);
        }
        return removal;
    }

    std::string_view line_end() override { return "\r\n"; }

private:
    bool in_use(const fs::path& path) {
        std::lock_guard guard(pc_.mutex_);
        return pc_.in_use_.count(path.lexically_normal().string()) > 0;
    }

    // Returns whether the folder is empty afterwards.
    bool remove_children(const fs::path& folder, TreeRemoval& removal) {
        std::error_code error;
        bool emptied = true;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (!remove_entry(it->path(), removal)) emptied = false;
        }
        return emptied && !error;
    }

    bool remove_entry(const fs::path& path, TreeRemoval& removal) {
        std::error_code error;
        const auto status = fs::symlink_status(path, error);
        if (error) return false;
        if (in_use(path)) {
            ++removal.skipped;
            return false;
        }
        if (fs::is_directory(status) && !remove_children(path, removal)) return false;
        const std::uint64_t size = fs::is_regular_file(status) ? fs::file_size(path, error) : 0;
        if (!fs::remove(path, error) || error) {
            ++removal.skipped;
            return false;
        }
        removal.freed_bytes += size;
        ++removal.removed;
        return true;
    }

    SimPc& pc_;
};

Result SimShell::empty_recycle_bin() {
    record("empty_recycle_bin", "");
    // Like the real call: whatever cannot go stays, and nothing is reported.
    pc_.files_->remove_tree(pc_.recycle_bin_folder(), false);
    return {true, ""};
}

class SimClock final : public Clock {
public:
    explicit SimClock(SimPc& pc) : pc_(pc) {}

    std::chrono::system_clock::time_point now() override {
        if (pc_.options_.real_clock) return std::chrono::system_clock::now();
        std::lock_guard guard(pc_.mutex_);
        return pc_.manual_now_;
    }

    std::chrono::steady_clock::time_point steady_now() override {
        if (pc_.options_.real_clock) return std::chrono::steady_clock::now();
        std::lock_guard guard(pc_.mutex_);
        return pc_.manual_steady_;
    }

    void sleep_for(std::chrono::milliseconds duration) override {
        if (pc_.options_.real_clock) {
            std::this_thread::sleep_for(duration);
            return;
        }
        std::lock_guard guard(pc_.mutex_);
        pc_.sleeps_.push_back(duration);
        pc_.manual_now_ += duration;
        pc_.manual_steady_ += duration;
    }

private:
    SimPc& pc_;
};

// ---------------------------------------------------------------- SimPc

std::shared_ptr<SimPc> SimPc::create(StartOptions options) {
    std::shared_ptr<SimPc> pc(new SimPc(std::move(options)));
    teach_default_tools(*pc);
    const bool restored = pc->options_.persistent && fs::exists(pc->dir_ / "simulated-pc.json");
    if (restored) {
        pc->load();
    } else if (pc->options_.default_machine) {
        seed_default_machine(*pc);
    }
    pc->save();
    return pc;
}

SimPc::SimPc(StartOptions options)
    : options_(std::move(options)),
      hkcu_(std::make_unique<Key>()),
      hklm_(std::make_unique<Key>()),
      manual_now_(std::chrono::sys_days{std::chrono::year{2026} / 3 / 14} + std::chrono::hours{18}),
      manual_steady_(std::chrono::hours{24}),
      registry_(std::make_unique<SimRegistry>(*this)),
      processes_(std::make_unique<SimProcesses>(*this)),
      elevation_(std::make_unique<SimElevation>(*this)),
      shell_(std::make_unique<SimShell>(*this)),
      files_(std::make_unique<SimFiles>(*this)),
      clock_(std::make_unique<SimClock>(*this)) {
    save_tag_ = random_tag();
    if (options_.dir.empty()) {
        dir_ = fresh_temp_dir();
        owns_dir_ = true;
    } else {
        dir_ = options_.dir;
        fs::create_directories(dir_);
    }
    for (KnownFolder f : {KnownFolder::Home, KnownFolder::Temp, KnownFolder::Downloads, KnownFolder::Desktop,
                          KnownFolder::System32, KnownFolder::ProgramData, KnownFolder::ProgramFiles}) {
        std::error_code ignored;
        fs::create_directories(folder(f), ignored);
    }
}

SimPc::~SimPc() {
    if (owns_dir_) {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
}

std::shared_ptr<System> SimPc::system() {
    auto self = shared_from_this();
    auto system = std::make_shared<System>();
    system->windows = true;
    system->processes = std::shared_ptr<Processes>(self, processes_.get());
    system->registry = std::shared_ptr<Registry>(self, registry_.get());
    system->elevation = std::shared_ptr<Elevation>(self, elevation_.get());
    system->shell = std::shared_ptr<Shell>(self, shell_.get());
    system->files = std::shared_ptr<Files>(self, files_.get());
    system->clock = std::shared_ptr<Clock>(self, clock_.get());
    // The machine's remote parties are real servers on loopback, reached for real.
    system->http = make_native_http();
    system->crypto = make_native_crypto();
    return system;
}

fs::path SimPc::folder(KnownFolder folder) const {
    // The simulated user's home is the machine's folder itself, so the program's
    // own store lands in DIR/.quarvel; the Windows folders live beside it.
    const fs::path drive = dir_ / "C";
    switch (folder) {
        case KnownFolder::Home: return dir_;
        case KnownFolder::Temp: return drive / "Users" / "Player" / "AppData" / "Local" / "Temp";
        case KnownFolder::Downloads: return drive / "Users" / "Player" / "Downloads";
        case KnownFolder::Desktop: return drive / "Users" / "Player" / "Desktop";
        case KnownFolder::System32: return drive / "Windows" / "System32";
        case KnownFolder::ProgramData: return drive / "ProgramData";
        case KnownFolder::ProgramFiles: return drive / "Program Files";
    }
    return dir_;
}

fs::path SimPc::recycle_bin_folder() const { return dir_ / "C" / "$Recycle.Bin"; }

std::string SimPc::program_name(const std::string& program) {
    std::string name = program;
    const auto slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    name = lower(name);
    if (name.size() > 4 && name.ends_with(".exe")) name.resize(name.size() - 4);
    return name;
}

// ---- registry

SimPc::Key* SimPc::find_key(Hive hive, const std::string& path) {
    Key* key = hive == Hive::HKCU ? hkcu_.get() : hklm_.get();
    for (const auto& part : split_path(path)) {
        key = key->child(part);
        if (!key) return nullptr;
    }
    return key;
}

SimPc::Key* SimPc::make_key(Hive hive, const std::string& path) {
    Key* key = hive == Hive::HKCU ? hkcu_.get() : hklm_.get();
    for (const auto& part : split_path(path)) key = key->add_child(part);
    return key;
}

bool SimPc::refused(Hive hive, const std::string& path) {
    const auto wanted = refusal_key(hive, path);
    for (const auto& prefix : refused_) {
        if (wanted == prefix || (wanted.starts_with(prefix) && wanted[prefix.size()] == '\\')) return true;
    }
    return false;
}

void SimPc::set_value(Hive hive, const std::string& path, const std::string& name, RegType type, RegValue value) {
    std::lock_guard guard(mutex_);
    Key* key = make_key(hive, path);
    if (RegEntry* entry = key->value(name)) {
        entry->type = type;
        entry->value = std::move(value);
    } else {
        key->values.push_back({name, type, std::move(value)});
    }
    changed();
}

std::optional<RegEntry> SimPc::value(Hive hive, const std::string& path, const std::string& name) {
    std::lock_guard guard(mutex_);
    Key* key = find_key(hive, path);
    if (!key) return std::nullopt;
    RegEntry* entry = key->value(name);
    if (!entry) return std::nullopt;
    return *entry;
}

bool SimPc::key_exists(Hive hive, const std::string& path) {
    std::lock_guard guard(mutex_);
    return find_key(hive, path) != nullptr;
}

void SimPc::remove_key(Hive hive, const std::string& path) {
    std::lock_guard guard(mutex_);
    auto parts = split_path(path);
    if (parts.empty()) return;
    const std::string last = lower(parts.back());
    parts.pop_back();
    Key* parent = hive == Hive::HKCU ? hkcu_.get() : hklm_.get();
    for (const auto& part : parts) {
        parent = parent->child(part);
        if (!parent) return;
    }
    std::erase_if(parent->children, [&](const auto& c) { return lower(c->name) == last; });
    changed();
}

void SimPc::refuse_access(Hive hive, const std::string& path) {
    std::lock_guard guard(mutex_);
    refused_.insert(refusal_key(hive, path));
}

// ---- elevation

void SimPc::set_elevated(bool elevated) {
    std::lock_guard guard(mutex_);
    elevated_ = elevated;
    changed();
}

bool SimPc::elevated() {
    std::lock_guard guard(mutex_);
    return elevated_;
}

void SimPc::set_elevation_accepted(bool accepted) {
    std::lock_guard guard(mutex_);
    elevation_accepted_ = accepted;
}

std::vector<ElevatedCall> SimPc::elevated_calls() {
    std::lock_guard guard(mutex_);
    return elevated_calls_;
}

// ---- commands

void SimPc::answer(const Args& args, CommandAnswer answer) {
    std::lock_guard guard(mutex_);
    Args key = args;
    if (!key.empty()) key[0] = program_name(key[0]);
    answers_.emplace_back(std::move(key), std::move(answer));
}

void SimPc::handle(const std::string& program, CommandHandler handler) {
    std::lock_guard guard(mutex_);
    handlers_.emplace_back(program_name(program), std::move(handler));
}

std::optional<CommandAnswer> SimPc::dispatch(const Args& args) {
    std::lock_guard guard(mutex_);
    command_log_.push_back(args);
    if (args.empty()) return std::nullopt;
    Args key = args;
    key[0] = program_name(key[0]);
    // Newest first, so a test can override what the default machine answers.
    for (auto it = answers_.rbegin(); it != answers_.rend(); ++it) {
        if (it->first == key) return it->second;
    }
    for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
        if (it->first != key[0]) continue;
        if (auto answer = it->second(args)) return answer;
    }
    return std::nullopt;
}

std::vector<Args> SimPc::command_log() {
    std::lock_guard guard(mutex_);
    return command_log_;
}

void SimPc::clear_command_log() {
    std::lock_guard guard(mutex_);
    command_log_.clear();
}

std::vector<Args> SimPc::detached_starts() {
    std::lock_guard guard(mutex_);
    return detached_;
}

// ---- shell

std::vector<ShellCall> SimPc::shell_calls() {
    std::lock_guard guard(mutex_);
    return shell_calls_;
}

void SimPc::set_url_opener(std::function<Result(const std::string&)> opener) {
    std::lock_guard guard(mutex_);
    url_opener_ = std::move(opener);
}

// ---- files

void SimPc::mark_in_use(const fs::path& path) {
    std::lock_guard guard(mutex_);
    in_use_.insert(path.lexically_normal().string());
}

// ---- clock

void SimPc::advance(std::chrono::milliseconds duration) {
    std::lock_guard guard(mutex_);
    manual_now_ += duration;
    manual_steady_ += duration;
}

std::vector<std::chrono::milliseconds> SimPc::sleeps() {
    std::lock_guard guard(mutex_);
    return sleeps_;
}

// ---- state

ordered_json& SimPc::state() { return state_; }

void SimPc::changed() {
    if (options_.persistent) save();
}

void SimPc::save() {
    std::lock_guard guard(mutex_);
    if (!options_.persistent) return;
    ordered_json json = {{"elevated", elevated_},
                         {"registry", {{"HKCU", hkcu_->to_json()}, {"HKLM", hklm_->to_json()}}},
                         {"state", state_}};
    // The app and the workers it starts save the same machine. Each writes a
    // temporary file of its own, so no writer ever adds to another's text, and
    // the rename shows a reader either the old machine or the new one whole.
    const fs::path file = dir_ / "simulated-pc.json";
    const fs::path temp = dir_ / ("simulated-pc." + save_tag_ + ".tmp");
    std::error_code ignored;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << json.dump(1);
        out.close();
        if (out.fail()) {
            fs::remove(temp, ignored);
            return;
        }
    }
    fs::rename(temp, file, ignored);
    if (ignored) fs::remove(temp, ignored);
}

void SimPc::load() {
    std::lock_guard guard(mutex_);
    std::ifstream in(dir_ / "simulated-pc.json", std::ios::binary);
    const ordered_json json = ordered_json::parse(in, nullptr, false);
    // A machine that cannot be read back whole (not JSON, or a member of the wrong
    // kind) starts afresh, as if none had been saved.
    if (json.is_object()) {
        try {
            elevated_ = json.value("elevated", true);
            const auto& registry = json.value("registry", ordered_json::object());
            hkcu_->from_json(registry.value("HKCU", ordered_json::object()));
            hklm_->from_json(registry.value("HKLM", ordered_json::object()));
            state_ = json.value("state", ordered_json::object());
            return;
        } catch (const std::exception&) {
            elevated_ = true;
            hkcu_ = std::make_unique<Key>();
            hklm_ = std::make_unique<Key>();
            state_ = ordered_json::object();
        }
    }
    if (options_.default_machine) seed_default_machine(*this);
}

// ---------------------------------------------------------------- simulate mode

std::optional<fs::path> simulation_dir(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (arg == "--simulate") return fs::temp_directory_path() / "quarvel-simulated-pc";
        if (arg.starts_with("--simulate=")) return utf8_path(arg.substr(11));
    }
    if (const char* env = std::getenv("QUARVEL_SIMULATE"); env && *env) return utf8_path(env);
    return std::nullopt;
}

}  // namespace quarvel::platform::sim
