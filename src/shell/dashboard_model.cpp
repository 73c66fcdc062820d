#include "shell/dashboard_model.h"

#include <cstdlib>

#include <QString>

#include "platform/text.h"
#include "shell/config.h"
#include "shell/theme.h"

namespace quarvel::shell {

std::string badge_fill(bool complete) {
    static const std::string incomplete = mix_hex(config::COLOR_ACCENT_VIOLET, config::COLOR_BG_PANEL, 0.55);
    return complete ? std::string(config::COLOR_ACCENT_VIOLET) : incomplete;
}

std::string closing_text(const std::string& what) {
    return "Quarvel closes once " + what + " has finished the change in progress...";
}

BadgeLook count_badge(int done, int total) {
    bool complete = total > 0 && done >= total;
    return {std::to_string(done) + "/" + std::to_string(total), complete, badge_fill(complete)};
}

std::string nav_hover_fill() {
    static const std::string fill = mix_hex(config::COLOR_BG_PANEL, config::COLOR_BG_CARD, 0.55);
    return fill;
}

NavRowLook nav_row_look(bool active, bool hover, const std::string& row_colour) {
    NavRowLook look;
    look.background = active ? std::string(config::COLOR_BG_CARD)
                             : hover ? nav_hover_fill() : std::string(config::COLOR_BG_PANEL);
    look.icon = active ? row_colour : hover ? std::string(config::COLOR_TEXT) : std::string(config::COLOR_TEXT_DIM);
    look.label = active || hover ? std::string(config::COLOR_TEXT) : std::string(config::COLOR_TEXT_DIM);
    look.bold = active;
    return look;
}

namespace {

// The first character of a UTF-8 text, upper-cased when it is an ASCII letter.
// Letters outside ASCII are shown as they are: their case rules need a locale.
// The first character in upper case by Unicode's rules ("é" -> "É", "д" -> "Д"),
// one character still where the upper case is longer ("ß" -> "S").
std::string first_character_upper(const std::string& text) {
    const QString name = QString::fromStdString(text);
    if (name.isEmpty()) return "";
    const qsizetype length = name[0].isHighSurrogate() && name.size() > 1 ? 2 : 1;
    const QString upper = name.left(length).toUpper();
    const qsizetype kept = upper[0].isHighSurrogate() && upper.size() > 1 ? 2 : 1;
    return upper.left(kept).toStdString();
}

}  // namespace

std::string user_initial(const std::optional<UserNames>& user) {
    if (!user) return "?";
    std::string initial = first_character_upper(!user->global_name.empty() ? user->global_name : user->username);
    return initial.empty() ? "?" : initial;
}

std::string user_display_name(const std::optional<UserNames>& user) {
    if (!user) return "Not signed in";
    if (!user->global_name.empty()) return user->global_name;
    if (!user->username.empty()) return "@" + user->username;
    return "Not signed in";
}

int WheelRemainder::units(int delta) {
    // A turn the other way starts afresh: the remainder belonged to the old direction.
    if ((carried_ > 0 && delta < 0) || (carried_ < 0 && delta > 0)) carried_ = 0;
    carried_ += delta;
    int notches = carried_ / 120;  // truncates towards zero
    carried_ -= notches * 120;
    return -notches;
}

PrefsKeeper::PrefsKeeper(nlohmann::ordered_json prefs, Saver saver)
    : prefs_(std::move(prefs)), saver_(std::move(saver)) {}

void PrefsKeeper::remember(const store::PrefChanges& changes) {
    prefs_.apply(changes);
    flush();
}

void PrefsKeeper::remember_soon(const store::PrefChanges& changes) {
    prefs_.apply(changes);
    pending_ = true;
}

bool PrefsKeeper::flush() {
    pending_ = false;
    if (stopped_ || !saver_) return false;
    // Saved even while remembering is off: the saver then keeps only the
    // always-kept preferences (the update memory, auto_admin).
    return saver_(prefs_.json());
}

void PrefsKeeper::stop_saving() {
    stopped_ = true;
    pending_ = false;
}

}  // namespace quarvel::shell
