#pragma once

// A token for a child that must not act with this process's administrator rights,
// though it runs as the same user: one that reads what the user's other programs
// can change (a script in the temporary folder) and touches paths under folders
// the user owns.

#include <string>

#include "platform/win/unique_handle.h"

namespace quarvel::platform {

// This process's own token with the administrative groups kept only to deny,
// every privilege gone but the one every program holds, medium integrity, and the
// user as the one its new objects let in. A restricted copy of our own token, so
// CreateProcessAsUserW takes it without a privilege of its own. It is made the
// same way when this process has no administrator rights, so one path serves both.
// Empty, with the system's reason in `error`, when it could not be made.
UniqueHandle standard_rights_token(std::string& error);

}  // namespace quarvel::platform
