#pragma once

// The change journal: what the machine held before a change wrote over it, kept in
// ~/.quarvel/journal.json under the change's applied-state key, so that reverting
// the change puts back the user's own value instead of Windows' default.
//
// An entry keeps, for the change's footprint (tweak_footprint.h): each registry
// value with its type, or that it was absent; each service's start type; and the
// state a tool-made change's check reads. The first prior state wins: an entry is
// never replaced, so applying twice never keeps our own value. An entry is complete
// or not made at all: when something cannot be read (a refused key, a service the
// service manager does not know, a sub key the change would not find now), the
// change gets no entry and reverts as it always did. A value in a sub key found when
// the change runs (the graphics card's adapter key) is put back only while the change
// still finds that key; a key whose presence is the setting (the classic context
// menu) that was not there goes again. A kept state that equals what the change's
// own revert leaves is reverted by that revert, in its own words.
//
// The file is replaced whole through a temporary file, under a lock every process
// of the program honours (the elevated workers write it too). Any thread; the
// service and tool reads start console tools: never on the UI thread.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "tweaks/tweak_footprint.h"

namespace quarvel::tweaks {

// Before an apply: keeps what the machine holds now, unless `record_key` has an
// entry already. True when an entry was made by this call.
bool journal_before_apply(const std::string& record_key, const TweakFootprint& touches);

// After an apply that failed: an entry this apply made goes again when the machine
// still holds what it keeps (nothing was written), so a later apply keeps what the
// user has then.
void journal_after_failed_apply(const std::string& record_key, const TweakFootprint& touches, bool made_entry);

// What a revert through the journal did.
struct JournalRevert {
    // Set when the entry was put back: the revert's result. A success dropped the
    // entry; a failure keeps it for the next try.
    std::optional<platform::Result> result;
    // An entry is there but was not put back: what it keeps is what the change's
    // own revert leaves, or it cannot be used. The caller runs the own revert and
    // drops the entry when that succeeds.
    bool own_revert_instead = false;
    // Why the entry cannot be used (its registry key is gone), for the log; empty
    // when it can.
    std::string unusable;
};

// Restores every value the entry keeps (deleting one that was absent), every
// service's start type and the tool state, in the order they were kept. Without an
// entry: nothing set.
JournalRevert revert_from_journal(const std::string& record_key, const TweakFootprint& touches);

// One kept registry value, as a revert puts it back.
struct KeptValue {
    Hive hive = Hive::HKCU;
    std::string path;
    std::string name;
    bool key_existed = false;
    std::optional<std::pair<platform::RegType, platform::RegValue>> value;  // nothing: it was absent
    // The key's presence is the setting: a key that was not there is deleted.
    bool key_is_the_setting = false;
};

// What a revert of `record_key` would put back from the journal, for the what-if
// listing: the values, the services' start types (`reverted_start`) and the command
// lines of the tool state. Nothing when the revert would run the change's own revert
// instead (no entry, one that keeps what that revert leaves, or one it cannot use).
// Reads what a revert reads (a sub key found when the change runs is looked up).
struct JournalRestore {
    std::vector<KeptValue> values;
    std::vector<TweakFootprint::Service> services;
    std::vector<platform::Args> commands;
};
std::optional<JournalRestore> planned_journal_revert(const std::string& record_key, const TweakFootprint& touches);

// Whether `record_key` has an entry.
bool has_journal_entry(const std::string& record_key);

// Drops the entry of `record_key`, if any.
void drop_journal_entry(const std::string& record_key);

}  // namespace quarvel::tweaks
