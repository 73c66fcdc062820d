// The simulated PC's graphics card and NVIDIA driver. nvidia-smi prints its CSV the
// way the real tool does (memory with its unit, no header), the CIM query answers in
// Windows PowerShell 5.1's compact JSON with AdapterRAM capped just under 4 GiB as
// Win32_VideoController reports it, and the driver answers NVAPI's own statuses.

#include "platform/sim/sim_graphics.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <system_error>

#include "platform/sim/sim_tool_text.h"

namespace quarvel::platform::sim {

namespace {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

constexpr const char* DISPLAY_CLASS = R"(SYSTEM\CurrentControlSet\Control\Class\{4d36e968-e325-11ce-bfc1-08002be10318})";
constexpr const char* CARD_NAME = "NVIDIA GeForce RTX 4070";

// The settings this driver knows, by NVIDIA's published names, with their defaults.
struct DriverSetting {
    std::uint32_t id;
    const char* name;
    std::uint32_t default_value;
};

constexpr DriverSetting DRIVER_SETTINGS[] = {
    {0x1057EB71, "Power management mode", 5},
    {0x1034CB89, "NVIDIA Predefined FXAA Usage", 1},
    {0x1074C972, "Enable FXAA", 0},
    {0x10D2BB16, "Anisotropic filtering mode", 0},
    {0x101E61A9, "Anisotropic filtering setting", 1},
    {0x20C1221E, "Threaded optimization", 0},
    {0x20FDD1F9, "Triple buffering", 0},
    {0x007BA09E, "Maximum pre-rendered frames", 0},
    {0x00198FFF, "Shader Cache", 1},
    {0x00AC8497, "Shader disk cache maximum size", 0x1000},
    {0x00E73211, "Texture filtering - Anisotropic sample optimization", 0},
    {0x00CE2691, "Texture filtering - Quality", 0},
    {0x0064B541, "Preferred refresh rate", 0},
    {0x00A879CF, "Vertical Sync", 0x60925292},
};

const DriverSetting* known_setting(std::uint32_t id) {
    for (const DriverSetting& setting : DRIVER_SETTINGS) {
        if (setting.id == id) return &setting;
    }
    return nullptr;
}

ordered_json graphics_state(SimPc& pc) {
    std::lock_guard guard(pc.lock());
    const auto found = pc.state().find("graphics");
    return found != pc.state().end() && found->is_object() ? *found : ordered_json::object();
}

std::string id_key(std::uint32_t id) { return std::to_string(id); }

using Profile = std::map<std::uint32_t, std::uint32_t>;

Profile read_store(const fs::path& file) {
    Profile profile;
    std::ifstream in(file, std::ios::binary);
    if (!in) return profile;
    const auto json = ordered_json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), nullptr,
                                          false);
    if (!json.is_object() || !json.contains("base_profile") || !json["base_profile"].is_object()) return profile;
    for (const auto& [id, value] : json["base_profile"].items()) {
        if (value.is_number_unsigned()) profile[static_cast<std::uint32_t>(std::stoul(id))] = value.get<std::uint32_t>();
    }
    return profile;
}

bool write_store(const fs::path& file, const Profile& profile) {
    ordered_json own = ordered_json::object();
    for (const auto& [id, value] : profile) own[id_key(id)] = value;
    // A scratch file of this process's own, renamed over the store in one step.
    const fs::path temp = file.parent_path() / ("nvidia-drs." + std::to_string(std::random_device{}()) + ".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << ordered_json{{"base_profile", own}}.dump(1);
        if (!out) return false;
    }
    std::error_code error;
    fs::rename(temp, file, error);
    if (error) fs::remove(temp, error);
    return !error;
}

class SimNvapi final : public Nvapi {
public:
    explicit SimNvapi(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}

    bool load() override { return graphics_state(*pc_).value("nvapi", false); }
    bool has(NvapiFunction) override { return true; }
    std::int32_t initialize() override { return NVAPI_OK; }

    std::int32_t create_session(NvapiHandle& session) override {
        std::lock_guard guard(mutex_);
        session = next_session_++;
        sessions_[session] = {};
        return NVAPI_OK;
    }
    std::int32_t destroy_session(NvapiHandle session) override {
        std::lock_guard guard(mutex_);
        return sessions_.erase(session) ? NVAPI_OK : INVALID_HANDLE;
    }
    std::int32_t load_settings(NvapiHandle session) override {
        std::lock_guard guard(mutex_);
        Profile* profile = find(session);
        if (!profile) return INVALID_HANDLE;
        *profile = read_store(nvidia_driver_store(*pc_));
        return NVAPI_OK;
    }
    std::int32_t save_settings(NvapiHandle session) override {
        std::lock_guard guard(mutex_);
        Profile* profile = find(session);
        if (!profile) return INVALID_HANDLE;
        if (!pc_->elevated()) return NVAPI_INVALID_USER_PRIVILEGE;
        return write_store(nvidia_driver_store(*pc_), *profile) ? NVAPI_OK : NVAPI_ERROR;
    }
    std::int32_t get_base_profile(NvapiHandle session, NvapiHandle& profile) override {
        std::lock_guard guard(mutex_);
        if (!find(session)) return INVALID_HANDLE;
        profile = BASE_PROFILE;
        return NVAPI_OK;
    }
    std::int32_t set_setting(NvapiHandle session, NvapiHandle profile, std::uint32_t id,
                             std::uint32_t value) override {
        std::lock_guard guard(mutex_);
        Profile* own = find(session, profile);
        if (!own) return INVALID_HANDLE;
        if (!known_setting(id)) return NVAPI_SETTING_NOT_FOUND;
        (*own)[id] = value;
        return NVAPI_OK;
    }
    std::int32_t get_setting(NvapiHandle session, NvapiHandle profile, std::uint32_t id,
                             NvapiSettingValue& setting) override {
        std::lock_guard guard(mutex_);
        Profile* own = find(session, profile);
        if (!own) return INVALID_HANDLE;
        const DriverSetting* known = known_setting(id);
        if (!known) return NVAPI_SETTING_NOT_FOUND;
        const auto value = own->find(id);
        setting = {known->name, value != own->end() ? value->second : known->default_value};
        return NVAPI_OK;
    }
    std::int32_t restore_default(NvapiHandle session, NvapiHandle profile, std::uint32_t id) override {
        std::lock_guard guard(mutex_);
        Profile* own = find(session, profile);
        if (!own) return INVALID_HANDLE;
        return own->erase(id) ? NVAPI_OK : NVAPI_SETTING_NOT_FOUND;
    }
    std::int32_t enum_available_setting_ids(std::vector<std::uint32_t>& ids) override {
        ids.clear();
        for (const DriverSetting& setting : DRIVER_SETTINGS) ids.push_back(setting.id);
        return NVAPI_OK;
    }
    std::int32_t setting_name_from_id(std::uint32_t id, std::string& name) override {
        const DriverSetting* known = known_setting(id);
        if (!known) return NVAPI_SETTING_NOT_FOUND;
        name = known->name;
        return NVAPI_OK;
    }

private:
    static constexpr std::int32_t INVALID_HANDLE = -8;
    static constexpr NvapiHandle BASE_PROFILE = 0xB45E;

    Profile* find(NvapiHandle session, NvapiHandle profile = BASE_PROFILE) {
        const auto found = sessions_.find(session);
        if (found == sessions_.end() || profile != BASE_PROFILE) return nullptr;
        return &found->second;
    }

    std::shared_ptr<SimPc> pc_;
    std::mutex mutex_;
    NvapiHandle next_session_ = 0x5E55;
    std::map<NvapiHandle, Profile> sessions_;
};

std::optional<CommandAnswer> nvidia_smi(SimPc& pc, const Args& args) {
    const ordered_json graphics = graphics_state(pc);
    // Without the driver there is no nvidia-smi: the start fails as for a missing file.
    if (!graphics.value("nvidia_smi", false)) return std::nullopt;
    // Other queries (the load readings) are the live metrics' to answer.
    const Args query{args.begin() + 1, args.end()};
    if (query != Args{"--query-gpu=name,memory.total,driver_version", "--format=csv,noheader"}) return std::nullopt;
    return CommandAnswer{0, graphics.value("smi_line", "") + "\n", ""};
}

std::optional<CommandAnswer> video_controller(SimPc& pc, const Args& args) {
    if (args.size() < 2 || !contains(args.back(), "Win32_VideoController")) return std::nullopt;
    const ordered_json graphics = graphics_state(pc);
    const auto controller = graphics.find("video_controller");
    // Only Windows' basic render driver: the filter leaves nothing, and the object
    // built from nothing has only empty members.
    const ordered_json record = controller != graphics.end() && controller->is_object()
                                    ? *controller
                                    : ordered_json{{"Name", nullptr}, {"AdapterRAM", nullptr},
                                                   {"DriverVersion", nullptr}};
    return CommandAnswer{0, record.dump() + "\n", ""};
}

void add_adapter(SimPc& pc, const std::string& index, const std::string& description,
                 const std::string& driver_version) {
    const std::string key = std::string(DISPLAY_CLASS) + "\\" + index;
    pc.set_value(Hive::HKLM, key, "DriverDesc", RegType::Sz, description);
    pc.set_value(Hive::HKLM, key, "DriverVersion", RegType::Sz, driver_version);
    pc.set_value(Hive::HKLM, key, "ProviderName", RegType::Sz,
                 std::string(contains(ascii_lower(description), "nvidia") ? "NVIDIA" : "Intel Corporation"));
}

}  // namespace

fs::path nvidia_driver_store(SimPc& pc) { return pc.dir() / "nvidia-drs.json"; }

std::map<std::uint32_t, std::uint32_t> nvidia_profile_values(SimPc& pc) { return read_store(nvidia_driver_store(pc)); }

void seed_graphics_machine(SimPc& pc) {
    pc.set_value(Hive::HKLM, std::string(DISPLAY_CLASS), "Class", RegType::Sz, std::string("Display"));
    add_adapter(pc, "0000", "Intel(R) UHD Graphics 770", "31.0.101.4502");
    add_adapter(pc, "0001", CARD_NAME, "32.0.15.5612");
    pc.set_value(Hive::HKLM, std::string(DISPLAY_CLASS) + "\\Configuration", "", RegType::Sz, std::string(""));
    pc.set_value(Hive::HKLM, std::string(DISPLAY_CLASS) + "\\Properties", "", RegType::Sz, std::string(""));
    {
        std::lock_guard guard(pc.lock());
        pc.state()["graphics"] = {
            {"nvidia_smi", true},
            {"nvapi", true},
            {"smi_line", std::string(CARD_NAME) + ", 12282 MiB, 556.12"},
            {"video_controller",
             {{"Name", CARD_NAME}, {"AdapterRAM", 4293918720LL}, {"DriverVersion", "32.0.15.5612"}}},
        };
        pc.changed();
    }
    // The user dropped the driver package beside the program.
    const fs::path drivers = pc.folder(KnownFolder::ProgramFiles) / "Quarvel" / "drivers" / "nvidia";
    std::error_code error;
    fs::create_directories(drivers, error);
    std::ofstream(drivers / "556.12-desktop-win10-win11-64bit-international-dch-whql.exe", std::ios::binary)
        << "MZ";
}

void teach_graphics_tools(SimPc& pc) {
    pc.handle("nvidia-smi", [&pc](const Args& args) { return nvidia_smi(pc, args); });
    pc.handle("powershell", [&pc](const Args& args) { return video_controller(pc, args); });
}

std::shared_ptr<Nvapi> make_sim_nvapi(std::shared_ptr<SimPc> pc) { return std::make_shared<SimNvapi>(std::move(pc)); }

}  // namespace quarvel::platform::sim
