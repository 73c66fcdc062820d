#include "apps/installed_apps.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "platform/text.h"

namespace quarvel::apps {

using platform::Result;
using platform::ascii_lower;

const std::array<std::string_view, 39> BLOATWARE_APPX_PATTERNS{
    "king.com", "bubblewitch", "candycrush", "disneymagickingdoms", "netflix", "spotifyab.spotifymusic",
    "facebook", "twitter", "instagram", "linkedinforwindows", "xboxapp", "xboxgamingoverlay",
    "xboxspeechtotextoverlay", "xboxidentityprovider", "xbox.tcui", "microsoft.mixedreality.portal",
    "microsoft.3dbuilder", "microsoft.microsoft3dviewer", "microsoft.print3d", "microsoft.bingweather",
    "microsoft.bingnews", "microsoft.bingfinance", "microsoft.getstarted", "microsoft.gethelp", "microsoft.people",
    "microsoft.windowsfeedbackhub", "microsoft.windowsmaps", "microsoft.microsoftsolitairecollection",
    "microsoft.zunemusic", "microsoft.zunevideo", "microsoft.todos", "microsoft.clipchamp", "microsoft.messaging",
    "microsoft.skypeapp", "microsoft.549981c3f5f10", "microsoft.oneconnect", "duolingo", "wildtangent",
    "amazon.com.amazon",
};

const std::array<std::string_view, 7> BLOATWARE_DESKTOP_PATTERNS{
    "mcafee", "norton security", "wildtangent", "webadvisor", "candy crush", "farm heroes", "your phone companion",
};

namespace {

constexpr const char* STORE_PUBLISHER = "Microsoft Store";

constexpr const char* APPX_LIST_SCRIPT =
    "Get-AppxPackage | Where-Object { -not $_.IsFramework -and -not $_.NonRemovable -and $_.SignatureKind -ne "
    "'System' } | Select-Object Name, PackageFullName | ConvertTo-Json -Compress";

// Release types of updates and patches, compared lower-cased with blanks removed:
// Windows Installer patches write "Security Update".
constexpr std::array<std::string_view, 3> UPDATE_RELEASE_TYPES{"hotfix", "securityupdate", "update"};

// Microsoft's exit codes for "done" and "done, restart needed".
constexpr int UNINSTALL_OK = 0;
constexpr int UNINSTALL_OK_RESTART = 3010;

double seconds(std::chrono::seconds duration) { return static_cast<double>(duration.count()); }

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// A package full name is name_version_architecture_resource_publisher-id, made of
// letters, digits and ". - _ ~"; anything else never came from Get-AppxPackage.
bool is_package_full_name(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_' || c == '~';
    });
}

std::string json_text(const nlohmann::json& item, const char* key) {
    const auto found = item.find(key);
    return found != item.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The values of one Uninstall sub-key by lower-cased name: value names are
// case-insensitive on Windows.
class UninstallValues {
public:
    explicit UninstallValues(std::vector<platform::RegEntry> entries) {
        for (auto& entry : entries) values_.emplace(ascii_lower(entry.name), std::move(entry.value));
    }

    std::string text(const std::string& name) const {
        const auto found = values_.find(name);
        if (found == values_.end()) return {};
        const auto* value = std::get_if<std::string>(&found->second);
        return value ? *value : std::string();
    }

    std::optional<std::uint64_t> number(const std::string& name) const {
        const auto found = values_.find(name);
        if (found == values_.end()) return std::nullopt;
        const auto* value = std::get_if<std::uint64_t>(&found->second);
        return value ? std::optional(*value) : std::nullopt;
    }

private:
    std::map<std::string, platform::RegValue> values_;
};

bool is_update(const UninstallValues& values) {
    std::string type = ascii_lower(values.text("releasetype"));
    std::erase(type, ' ');
    return std::find(UPDATE_RELEASE_TYPES.begin(), UPDATE_RELEASE_TYPES.end(), type) != UPDATE_RELEASE_TYPES.end();
}

std::optional<double> size_in_gb(const UninstallValues& values) {
    const std::optional<std::uint64_t> kb = values.number("estimatedsize");
    if (!kb || *kb == 0) return std::nullopt;
    return std::round(static_cast<double>(*kb) / 1048576.0 * 100.0) / 100.0;
}

// The record of one sub-key, or nothing for what Windows' own list hides as well.
std::optional<InstalledApp> desktop_app(const UninstallRoot& root, const std::string& sub_key,
                                        const UninstallValues& values) {
    const std::string name = values.text("displayname");
    if (platform::trim(name).empty()) return std::nullopt;
    if (values.number("systemcomponent") == 1u) return std::nullopt;
    if (!values.text("parentkeyname").empty()) return std::nullopt;
    if (is_update(values)) return std::nullopt;
    std::string command = values.text("quietuninstallstring");
    if (command.empty()) command = values.text("uninstallstring");
    if (command.empty()) return std::nullopt;

    const std::string publisher = values.text("publisher");
    return InstalledApp{
        .id = std::string("reg:") + root.id_hive + ":" + sub_key,
        .name = name,
        .publisher = publisher,
        .kind = AppKind::Desktop,
        .size_gb = size_in_gb(values),
        .uninstall_ref = std::move(command),
        .bloat = matches_bloat_pattern(name, publisher, BLOATWARE_DESKTOP_PATTERNS),
        .per_user = root.hive == platform::Hive::HKCU,
    };
}

Result remove_package(const InstalledApp& app) {
    if (!is_package_full_name(app.uninstall_ref)) {
        return {false, "Could not remove " + quoted(app.name) + ": its package name is not valid."};
    }
    const Result removed =
        platform::run_powershell("Remove-AppxPackage -Package " + platform::ps_quote(app.uninstall_ref),
                                 seconds(APPX_REMOVE_TIMEOUT));
    if (removed.ok) return {true, "Removed " + quoted(app.name) + "."};
    return {false, removed.message.empty() ? "Could not remove " + quoted(app.name) + "." : removed.message};
}

// The registered line is a whole command line with its own quoting: the command
// shell reading it unchanged is the point.
Result run_uninstaller(const InstalledApp& app) {
    const platform::CommandOutput run =
        platform::run_shell_line_captured(app.uninstall_ref, seconds(UNINSTALL_WAIT));
    if (run.left_running) {
        return {false, "Uninstall of " + quoted(app.name) +
                           " is taking a while \xE2\x80\x94 check if a confirmation window opened."};
    }
    if (!run.started || run.timed_out) return {false, run.error};
    if (run.exit_code == UNINSTALL_OK || run.exit_code == UNINSTALL_OK_RESTART) {
        return {true, "Uninstalled " + quoted(app.name) + "."};
    }
    std::string message = platform::trim(run.err);
    if (message.empty()) message = platform::trim(run.out);
    if (message.empty()) message = "Uninstaller for " + quoted(app.name) + " exited with an error.";
    return {false, message};
}

}  // namespace

bool matches_bloat_pattern(std::string_view name, std::string_view publisher,
                           std::span<const std::string_view> patterns) {
    std::string text(name);
    text.append(" ").append(publisher);
    text = ascii_lower(text);
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](std::string_view pattern) { return text.find(pattern) != std::string::npos; });
}

std::vector<InstalledApp> list_appx_apps() {
    std::vector<InstalledApp> apps;
    if (!platform::is_windows()) return apps;
    const Result listed = platform::run_powershell(APPX_LIST_SCRIPT, seconds(APPX_LIST_TIMEOUT));
    if (!listed.ok || listed.message.empty()) return apps;
    nlohmann::json packages = nlohmann::json::parse(listed.message, nullptr, false);
    if (packages.is_object()) packages = nlohmann::json::array({std::move(packages)});
    if (!packages.is_array()) return apps;
    for (const auto& package : packages) {
        const std::string name = json_text(package, "Name");
        const std::string full_name = json_text(package, "PackageFullName");
        if (name.empty() || full_name.empty()) continue;
        apps.push_back({
            .id = "appx:" + full_name,
            .name = name,
            .publisher = STORE_PUBLISHER,
            .kind = AppKind::Windows,
            .size_gb = std::nullopt,
            .uninstall_ref = full_name,
            .bloat = matches_bloat_pattern(name, "", BLOATWARE_APPX_PATTERNS),
        });
    }
    return apps;
}

std::vector<InstalledApp> list_desktop_apps() {
    std::vector<InstalledApp> apps;
    if (!platform::is_windows()) return apps;
    std::vector<std::string> seen;  // trimmed, lower-cased display names: the first entry wins
    for (const UninstallRoot& root : UNINSTALL_REGISTRY_ROOTS) {
        for (const std::string& sub_key : platform::reg_sub_keys(root.hive, root.path)) {
            const UninstallValues values(platform::reg_values(root.hive, std::string(root.path) + "\\" + sub_key));
            std::optional<InstalledApp> app = desktop_app(root, sub_key, values);
            if (!app) continue;
            std::string identity = ascii_lower(platform::trim(app->name));
            if (std::find(seen.begin(), seen.end(), identity) != seen.end()) continue;
            seen.push_back(std::move(identity));
            apps.push_back(std::move(*app));
        }
    }
    return apps;
}

std::vector<InstalledApp> scan_installed_apps() {
    std::vector<InstalledApp> apps = list_appx_apps();
    std::vector<InstalledApp> desktop = list_desktop_apps();
    apps.insert(apps.end(), std::make_move_iterator(desktop.begin()), std::make_move_iterator(desktop.end()));
    std::stable_sort(apps.begin(), apps.end(), [](const InstalledApp& a, const InstalledApp& b) {
        return ascii_lower(a.name) < ascii_lower(b.name);
    });
    return apps;
}

Result uninstall_app(const InstalledApp& app) {
    if (!platform::is_windows()) return {false, platform::WINDOWS_ONLY};
    return app.kind == AppKind::Windows ? remove_package(app) : run_uninstaller(app);
}

}  // namespace quarvel::apps
