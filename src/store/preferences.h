#pragma once

// The user's preferences as typed values. One table names every preference with
// its type, its default and whether it is written even when the user does not
// want settings remembered; code reads and writes them only through these names.
// A stored value of another type than its preference's reads as the default (the
// stored map itself is kept as it is, so saving changes nothing the user did not).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "store/json_file.h"

namespace quarvel::store {

template <class T>
struct PrefDefault {
    using type = T;
};
template <>
struct PrefDefault<std::string> {
    using type = std::string_view;
};

// One preference: bool, std::int64_t or std::string.
template <class T>
struct Pref {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::string>);
    std::string_view name;
    typename PrefDefault<T>::type fallback;
    bool always_kept = false;
};

inline constexpr Pref<bool> REMEMBER_SETTINGS{"remember_settings", true};
inline constexpr Pref<std::string> LAST_PAGE{"last_page", "home"};
inline constexpr Pref<std::string> TWEAKS_FILTER{"tweaks_filter", "all"};
inline constexpr Pref<std::string> DEBLOAT_FILTER{"debloat_filter", "all"};
inline constexpr Pref<std::string> DEBLOAT_SORT{"debloat_sort", "name"};
inline constexpr Pref<bool> AUTO_ADMIN{"auto_admin", true, true};
inline constexpr Pref<std::string> DISMISSED_UPDATE{"dismissed_update", "", true};
inline constexpr Pref<std::int64_t> INSTALLER_SIZE{"installer_size", 0, true};
inline constexpr Pref<std::string> EXE_STAMP{"exe_stamp", "", true};
// A Settings switch, kept like the other one there so that turning it off sticks.
inline constexpr Pref<bool> RESTORE_POINT_BEFORE_BATCH{"restore_point_before_batch", true, true};

using AnyPref = std::variant<Pref<bool>, Pref<std::int64_t>, Pref<std::string>>;

// Every preference, in the order settings.json is written.
inline constexpr std::array<AnyPref, 10> PREFERENCES{
    REMEMBER_SETTINGS, LAST_PAGE,        TWEAKS_FILTER,  DEBLOAT_FILTER, DEBLOAT_SORT,
    AUTO_ADMIN,        DISMISSED_UPDATE, INSTALLER_SIZE, EXE_STAMP,      RESTORE_POINT_BEFORE_BATCH,
};

// A preference's value as stored JSON.
template <class T>
Json pref_json(T value) {
    return Json(std::move(value));
}

// Whether a stored value has the preference's type.
template <class T>
bool has_pref_type(const Json& value) {
    if constexpr (std::is_same_v<T, bool>) return value.is_boolean();
    if constexpr (std::is_same_v<T, std::int64_t>) return value.is_number_integer();
    if constexpr (std::is_same_v<T, std::string>) return value.is_string();
}

// Changes to make together (one save).
class PrefChanges {
public:
    template <class T>
    PrefChanges& set(const Pref<T>& pref, std::type_identity_t<T> value) {
        changes_[std::string(pref.name)] = pref_json<T>(std::move(value));
        return *this;
    }
    const Json& json() const { return changes_; }

private:
    Json changes_ = Json::object();
};

// The stored map read through the table.
class Preferences {
public:
    // The defaults.
    Preferences();
    // A stored map (settings.json's members); anything but an object counts as empty.
    explicit Preferences(Json stored);

    template <class T>
    T get(const Pref<T>& pref) const {
        auto found = values_.find(std::string(pref.name));
        if (found == values_.end() || !has_pref_type<T>(*found)) return T(pref.fallback);
        return found->template get<T>();
    }
    template <class T>
    void set(const Pref<T>& pref, std::type_identity_t<T> value) {
        values_[std::string(pref.name)] = pref_json<T>(std::move(value));
    }
    void apply(const PrefChanges& changes);

    // The map to save, with what was stored and not changed left as it was.
    const Json& json() const { return values_; }

private:
    Json values_;
};

}  // namespace quarvel::store
