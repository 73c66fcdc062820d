#include "platform/win/standard_rights.h"

#include <windows.h>

#include <array>
#include <vector>

#include "platform/win/system_error.h"

namespace quarvel::platform {

namespace {

// The groups whose membership is a right of its own. The user's token may hold
// any of them; one it lacks is passed over.
constexpr std::array ADMINISTRATIVE_GROUPS{
    WinBuiltinAdministratorsSid,   WinBuiltinPowerUsersSid,     WinBuiltinAccountOperatorsSid,
    WinBuiltinSystemOperatorsSid,  WinBuiltinPrintOperatorsSid, WinBuiltinBackupOperatorsSid,
};

using SidBuffer = std::array<BYTE, SECURITY_MAX_SID_SIZE>;

bool well_known_sid(WELL_KNOWN_SID_TYPE type, SidBuffer& sid) {
    DWORD size = static_cast<DWORD>(sid.size());
    return CreateWellKnownSid(type, nullptr, sid.data(), &size) != FALSE;
}

bool set_medium_integrity(HANDLE token, std::string& error) {
    SidBuffer medium{};
    if (!well_known_sid(WinMediumLabelSid, medium)) {
        error = last_error_text();
        return false;
    }
    TOKEN_MANDATORY_LABEL label{};
    label.Label.Sid = medium.data();
    label.Label.Attributes = SE_GROUP_INTEGRITY;
    if (!SetTokenInformation(token, TokenIntegrityLevel, &label,
                             static_cast<DWORD>(sizeof(label) + GetLengthSid(medium.data())))) {
        error = last_error_text();
        return false;
    }
    return true;
}

// The default access of an elevated token may let in the Administrators group
// alone, which is only there to deny now: the child's new objects (the processes
// it starts among them) let in the user and the system instead.
bool set_user_default_access(HANDLE token, std::string& error) {
    std::vector<BYTE> user_buffer(sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE);
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenUser, user_buffer.data(), static_cast<DWORD>(user_buffer.size()), &size)) {
        error = last_error_text();
        return false;
    }
    PSID user = reinterpret_cast<TOKEN_USER*>(user_buffer.data())->User.Sid;
    SidBuffer system{};
    if (!well_known_sid(WinLocalSystemSid, system)) {
        error = last_error_text();
        return false;
    }
    const DWORD acl_size = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) + GetLengthSid(user) +
                           GetLengthSid(system.data());
    std::vector<BYTE> acl_buffer(acl_size);
    auto* acl = reinterpret_cast<ACL*>(acl_buffer.data());
    TOKEN_DEFAULT_DACL dacl{acl};
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) || !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, system.data()) ||
        !SetTokenInformation(token, TokenDefaultDacl, &dacl, sizeof(dacl))) {
        error = last_error_text();
        return false;
    }
    // The owner of those objects is the user as well where the system lets it be
    // changed (Wine does not): either way the access above is what lets the user in.
    TOKEN_OWNER owner{user};
    SetTokenInformation(token, TokenOwner, &owner, sizeof(owner));
    return true;
}

}  // namespace

UniqueHandle standard_rights_token(std::string& error) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(),
                          TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT, &raw)) {
        error = last_error_text();
        return {};
    }
    const UniqueHandle own(raw);

    std::vector<SidBuffer> groups(ADMINISTRATIVE_GROUPS.size());
    std::vector<SID_AND_ATTRIBUTES> deny_only;
    for (std::size_t i = 0; i < ADMINISTRATIVE_GROUPS.size(); ++i) {
        if (!well_known_sid(ADMINISTRATIVE_GROUPS[i], groups[i])) {
            error = last_error_text();
            return {};
        }
        deny_only.push_back({groups[i].data(), 0});
    }
    HANDLE restricted = nullptr;
    if (!CreateRestrictedToken(own.get(), DISABLE_MAX_PRIVILEGE, static_cast<DWORD>(deny_only.size()),
                               deny_only.data(), 0, nullptr, 0, nullptr, &restricted)) {
        error = last_error_text();
        return {};
    }
    UniqueHandle token(restricted);
    if (!set_medium_integrity(token.get(), error) || !set_user_default_access(token.get(), error)) return {};
    return token;
}

}  // namespace quarvel::platform
