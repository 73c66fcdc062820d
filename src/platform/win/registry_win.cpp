#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/native.h"
#include "platform/registry_values.h"
#include "platform/win/system_error.h"
#include "platform/win/wide.h"

namespace quarvel::platform {

namespace {

// The program is 64-bit, so this changes nothing today; it keeps every path in
// the native view even if the code is ever built for 32 bits.
constexpr REGSAM VIEW = KEY_WOW64_64KEY;

HKEY root_of(Hive hive) { return hive == Hive::HKCU ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

RegOutcome outcome_of(LSTATUS status) {
    switch (status) {
        case ERROR_SUCCESS: return {RegStatus::Ok, ""};
        case ERROR_FILE_NOT_FOUND: return {RegStatus::NotFound, ""};
        case ERROR_ACCESS_DENIED: return {RegStatus::AccessDenied, ""};
        default: return {RegStatus::Error, system_error_text(static_cast<unsigned long>(status))};
    }
}

class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    HKEY get() const { return key_; }
    HKEY* out() { return &key_; }

private:
    HKEY key_ = nullptr;
};

LSTATUS open_key(Hive hive, const std::string& path, REGSAM access, Key& key) {
    return RegOpenKeyExW(root_of(hive), widen(path).c_str(), 0, access | VIEW, key.out());
}

LSTATUS open_or_create_key(Hive hive, const std::string& path, REGSAM access, Key& key) {
    return RegCreateKeyExW(root_of(hive), widen(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access | VIEW,
                           nullptr, key.out(), nullptr);
}

// ---------------------------------------------------------------- value data

template <typename Integer>
std::uint64_t little_endian(const Bytes& data) {
    Integer value = 0;
    std::memcpy(&value, data.data(), std::min(sizeof(value), data.size()));
    return value;
}

// Registry text need not end in a NUL; a stored one (or several) is no part of it.
std::wstring wide_text(const Bytes& data) {
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    return text;
}

std::string text_value(const Bytes& data) {
    std::wstring text = wide_text(data);
    const auto end = text.find(L'\0');
    if (end != std::wstring::npos) text.resize(end);
    return narrow(text);
}

std::vector<std::string> list_value(const Bytes& data) {
    const std::wstring text = wide_text(data);
    std::vector<std::string> items;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto end = std::min(text.find(L'\0', begin), text.size());
        if (end == begin) break;  // the empty string that closes the list
        items.push_back(narrow(std::wstring_view(text).substr(begin, end - begin)));
        begin = end + 1;
    }
    return items;
}

RegEntry entry_of(std::string name, DWORD type, const Bytes& data) {
    switch (type) {
        case REG_DWORD: return {std::move(name), RegType::Dword, little_endian<std::uint32_t>(data)};
        case REG_QWORD: return {std::move(name), RegType::Qword, little_endian<std::uint64_t>(data)};
        case REG_SZ: return {std::move(name), RegType::Sz, text_value(data)};
        case REG_EXPAND_SZ: return {std::move(name), RegType::ExpandSz, text_value(data)};
        case REG_MULTI_SZ: return {std::move(name), RegType::MultiSz, list_value(data)};
        default: return {std::move(name), RegType::Binary, data};
    }
}

Bytes wide_bytes(const std::wstring& text) {
    Bytes bytes(text.size() * sizeof(wchar_t));
    if (!bytes.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

// The bytes RegSetValueExW stores for a value, or an explanation why it cannot.
struct Encoded {
    DWORD type = REG_NONE;
    Bytes data;
    std::string problem;
};

Encoded encode(RegType type, const RegValue& value) {
    if (std::string problem = reg_value_problem(type, value); !problem.empty()) return {REG_NONE, {}, problem};
    switch (type) {
        case RegType::Dword:
        case RegType::Qword: {
            const std::uint64_t number = std::get<std::uint64_t>(value);
            const int size = type == RegType::Dword ? 4 : 8;
            Encoded encoded{static_cast<DWORD>(type == RegType::Dword ? REG_DWORD : REG_QWORD), Bytes(size), ""};
            for (int i = 0; i < size; ++i) encoded.data[i] = static_cast<std::uint8_t>(number >> (8 * i));
            return encoded;
        }
        case RegType::Sz:
        case RegType::ExpandSz:
            return {static_cast<DWORD>(type == RegType::Sz ? REG_SZ : REG_EXPAND_SZ),
                    wide_bytes(widen(std::get<std::string>(value)) + L'\0'), ""};
        case RegType::MultiSz: {
            std::wstring joined;
            for (const auto& item : std::get<std::vector<std::string>>(value)) joined += widen(item) + L'\0';
            joined += L'\0';
            return {REG_MULTI_SZ, wide_bytes(joined), ""};
        }
        case RegType::Binary: return {REG_BINARY, std::get<Bytes>(value), ""};
    }
    return {REG_NONE, {}, "Unknown registry value type."};
}

RegOutcome set_value(const Key& key, const std::string& name, const Encoded& encoded) {
    return outcome_of(RegSetValueExW(key.get(), widen(name).c_str(), 0, encoded.type, encoded.data.data(),
                                     static_cast<DWORD>(encoded.data.size())));
}

// ---------------------------------------------------------------- the registry

class Win32Registry final : public Registry {
public:
    std::optional<RegEntry> read(Hive hive, const std::string& path, const std::string& name) override {
        Key key;
        if (open_key(hive, path, KEY_QUERY_VALUE, key) != ERROR_SUCCESS) return std::nullopt;
        const std::wstring wide_name = widen(name);
        DWORD type = REG_NONE;
        Bytes data(256);
        while (true) {
            DWORD size = static_cast<DWORD>(data.size());
            const LSTATUS status = RegQueryValueExW(key.get(), wide_name.c_str(), nullptr, &type, data.data(), &size);
            if (status == ERROR_MORE_DATA) {
                data.resize(size);
                continue;  // the value may grow between two calls; ask again
            }
            if (status != ERROR_SUCCESS) return std::nullopt;
            data.resize(size);
            return entry_of(name, type, data);
        }
    }

    RegOutcome write(Hive hive, const std::string& path, const std::string& name, RegType type,
                     const RegValue& value) override {
        const Encoded encoded = encode(type, value);
        if (!encoded.problem.empty()) return {RegStatus::Error, encoded.problem};
        Key key;
        if (LSTATUS status = open_or_create_key(hive, path, KEY_SET_VALUE, key); status != ERROR_SUCCESS) {
            return outcome_of(status);
        }
        return set_value(key, name, encoded);
    }

    RegOutcome write_existing(Hive hive, const std::string& path, const std::string& name, RegType type,
                              const RegValue& value) override {
        const Encoded encoded = encode(type, value);
        if (!encoded.problem.empty()) return {RegStatus::Error, encoded.problem};
        Key key;
        if (LSTATUS status = open_key(hive, path, KEY_SET_VALUE, key); status != ERROR_SUCCESS) {
            return outcome_of(status);
        }
        return set_value(key, name, encoded);
    }

    RegOutcome delete_value(Hive hive, const std::string& path, const std::string& name) override {
        Key key;
        if (LSTATUS status = open_key(hive, path, KEY_SET_VALUE, key); status != ERROR_SUCCESS) {
            return outcome_of(status);
        }
        return outcome_of(RegDeleteValueW(key.get(), widen(name).c_str()));
    }

    bool key_exists(Hive hive, const std::string& path) override {
        Key key;
        // A key we may not read answers no, as the simulated PC's refused keys do:
        // a state check that cannot read must not read as applied.
        return open_key(hive, path, KEY_QUERY_VALUE, key) == ERROR_SUCCESS;
    }

    RegOutcome probe_key(Hive hive, const std::string& path) override {
        Key key;
        return outcome_of(open_key(hive, path, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, key));
    }

    RegOutcome create_key(Hive hive, const std::string& path) override {
        Key key;
        return outcome_of(open_or_create_key(hive, path, KEY_QUERY_VALUE, key));
    }

    RegOutcome delete_key(Hive hive, const std::string& path) override {
        {
            Key key;
            LSTATUS status = open_key(hive, path, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE, key);
            if (status == ERROR_SUCCESS) status = RegDeleteTreeW(key.get(), nullptr);
            if (status != ERROR_SUCCESS) return outcome_of(status);
        }
        return outcome_of(RegDeleteKeyExW(root_of(hive), widen(path).c_str(), VIEW, 0));
    }

    std::vector<std::string> sub_keys(Hive hive, const std::string& path) override {
        std::vector<std::string> names;
        Key key;
        if (open_key(hive, path, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, key) != ERROR_SUCCESS) return names;
        // Key names are at most 255 characters.
        std::wstring name(256, L'\0');
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(name.size());
            const LSTATUS status =
                RegEnumKeyExW(key.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
            if (status != ERROR_SUCCESS) break;
            names.push_back(narrow(std::wstring_view(name.data(), length)));
        }
        return names;
    }

    std::vector<RegEntry> values(Hive hive, const std::string& path) override {
        std::vector<RegEntry> entries;
        Key key;
        if (open_key(hive, path, KEY_QUERY_VALUE, key) != ERROR_SUCCESS) return entries;
        DWORD longest_name = 0;
        DWORD largest_data = 0;
        if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest_name,
                             &largest_data, nullptr, nullptr) != ERROR_SUCCESS) {
            return entries;
        }
        std::wstring name(longest_name + 1, L'\0');
        Bytes data(largest_data);
        for (DWORD index = 0;;) {
            DWORD name_length = static_cast<DWORD>(name.size());
            DWORD size = static_cast<DWORD>(data.size());
            DWORD type = REG_NONE;
            const LSTATUS status =
                RegEnumValueW(key.get(), index, name.data(), &name_length, nullptr, &type, data.data(), &size);
            if (status == ERROR_MORE_DATA) {
                // Changed since the sizes were asked for: grow and read this one again.
                name.resize(name.size() * 2 + 256);
                data.resize(std::max<std::size_t>(data.size() * 2, size));
                continue;
            }
            if (status != ERROR_SUCCESS) break;
            entries.push_back(entry_of(narrow(std::wstring_view(name.data(), name_length)), type,
                                       Bytes(data.begin(), data.begin() + size)));
            ++index;
        }
        return entries;
    }
};

}  // namespace

std::shared_ptr<Registry> make_native_registry() { return std::make_shared<Win32Registry>(); }

}  // namespace quarvel::platform
