// Who signed a file, by Authenticode: WinVerifyTrust checks the signature and its
// chain up to a trusted root, and the leaf certificate names the signer. The
// trust and certificate libraries load at run time, from System32 only, so the
// program imports nothing beyond the system's known DLLs.

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "platform/win/code_signature.h"
#include "platform/win/system_library.h"
#include "platform/win/wide.h"

namespace quarvel::platform {

namespace {

using WinVerifyTrustFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);
using ProvDataFn = CRYPT_PROVIDER_DATA*(WINAPI*)(HANDLE);
using ProvSignerFn = CRYPT_PROVIDER_SGNR*(WINAPI*)(CRYPT_PROVIDER_DATA*, DWORD, BOOL, DWORD);
using CertNameFn = DWORD(WINAPI*)(PCCERT_CONTEXT, DWORD, DWORD, void*, LPWSTR, DWORD);

struct TrustLibraries {
    WinVerifyTrustFn verify = nullptr;
    ProvDataFn provider_data = nullptr;
    ProvSignerFn provider_signer = nullptr;
    CertNameFn certificate_name = nullptr;
    bool ready = false;  // every function found
};

const TrustLibraries& trust_libraries() {
    static const TrustLibraries libraries = [] {
        const HMODULE wintrust = system_library(L"wintrust.dll");
        const HMODULE crypt32 = system_library(L"crypt32.dll");
        TrustLibraries loaded;
        loaded.ready = load_function(wintrust, loaded.verify, "WinVerifyTrust") &&
                       load_function(wintrust, loaded.provider_data, "WTHelperProvDataFromStateData") &&
                       load_function(wintrust, loaded.provider_signer, "WTHelperGetProvSignerFromChain") &&
                       load_function(crypt32, loaded.certificate_name, "CertGetNameStringW");
        return loaded;
    }();
    return libraries;
}

std::optional<std::string> leaf_signer(const TrustLibraries& trust, HANDLE state) {
    CRYPT_PROVIDER_DATA* data = trust.provider_data(state);
    CRYPT_PROVIDER_SGNR* signer = data ? trust.provider_signer(data, 0, FALSE, 0) : nullptr;
    if (!signer || signer->csCertChain == 0 || !signer->pasCertChain || !signer->pasCertChain[0].pCert) {
        return std::nullopt;
    }
    PCCERT_CONTEXT certificate = signer->pasCertChain[0].pCert;
    const DWORD length = trust.certificate_name(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    if (length <= 1) return std::nullopt;
    std::wstring name(length, L'\0');
    trust.certificate_name(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), length);
    name.resize(length - 1);
    return narrow(name);
}

}  // namespace

std::optional<std::string> verified_code_signer(const std::filesystem::path& file) {
    const TrustLibraries& trust = trust_libraries();
    if (!trust.ready) return std::nullopt;
    const std::wstring path = file.wstring();
    WINTRUST_FILE_INFO file_info{};
    file_info.cbStruct = sizeof file_info;
    file_info.pcwszFilePath = path.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file_info;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = trust.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    std::optional<std::string> signer;
    if (status == ERROR_SUCCESS) signer = leaf_signer(trust, data.hWVTStateData);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    trust.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return signer;
}

}  // namespace quarvel::platform
