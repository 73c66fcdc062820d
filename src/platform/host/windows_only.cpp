// The parts of the seam that exist only on Windows. This host has no registry, no
// UAC prompt and no Windows shell: reads give nothing, lists are empty, and every
// action answers "Windows only.".

#include "platform/native.h"

namespace quarvel::platform {

namespace {

RegOutcome windows_only() { return {RegStatus::Error, WINDOWS_ONLY}; }

class NoRegistry final : public Registry {
public:
    std::optional<RegEntry> read(Hive, const std::string&, const std::string&) override { return std::nullopt; }
    RegOutcome write(Hive, const std::string&, const std::string&, RegType, const RegValue&) override {
        return windows_only();
    }
    RegOutcome write_existing(Hive, const std::string&, const std::string&, RegType, const RegValue&) override {
        return windows_only();
    }
    RegOutcome delete_value(Hive, const std::string&, const std::string&) override { return windows_only(); }
    bool key_exists(Hive, const std::string&) override { return false; }
    RegOutcome probe_key(Hive, const std::string&) override { return windows_only(); }
    RegOutcome create_key(Hive, const std::string&) override { return windows_only(); }
    RegOutcome delete_key(Hive, const std::string&) override { return windows_only(); }
    std::vector<std::string> sub_keys(Hive, const std::string&) override { return {}; }
    std::vector<RegEntry> values(Hive, const std::string&) override { return {}; }
};

class NoElevation final : public Elevation {
public:
    bool is_elevated() override { return false; }
    ElevatedStart start_elevated(const std::string&, const std::string&, int, double) override {
        return {false, std::nullopt, WINDOWS_ONLY};
    }
};

class NoShell final : public Shell {
public:
    Result open_url(const std::string&) override { return {false, WINDOWS_ONLY}; }
    Result open_path(const std::filesystem::path&) override { return {false, WINDOWS_ONLY}; }
    Result show_in_folder(const std::filesystem::path&) override { return {false, WINDOWS_ONLY}; }
};

}  // namespace

bool native_is_windows() { return false; }
std::shared_ptr<Registry> make_native_registry() { return std::make_shared<NoRegistry>(); }
std::shared_ptr<Elevation> make_native_elevation() { return std::make_shared<NoElevation>(); }
std::shared_ptr<Shell> make_native_shell() { return std::make_shared<NoShell>(); }

}  // namespace quarvel::platform
