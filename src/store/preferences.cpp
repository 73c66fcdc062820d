#include "store/preferences.h"

namespace quarvel::store {

Preferences::Preferences() : values_(Json::object()) {
    for (const auto& pref : PREFERENCES) {
        std::visit([&](const auto& known) { values_[std::string(known.name)] = known.fallback; }, pref);
    }
}

Preferences::Preferences(Json stored) : values_(stored.is_object() ? std::move(stored) : Json::object()) {}

void Preferences::apply(const PrefChanges& changes) {
    for (const auto& [name, value] : changes.json().items()) values_[name] = value;
}

}  // namespace quarvel::store
