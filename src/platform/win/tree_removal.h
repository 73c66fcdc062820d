#pragma once

// The Win32 recursive removal's test seam: another program may change a folder
// between the moment the removal lists it and the moment it opens the entries.

#include <filesystem>
#include <functional>

namespace quarvel::platform {

// Called with each folder's path once its entries are listed and before any of
// them is opened; an empty function ends it.
void set_tree_listed_hook(std::function<void(const std::filesystem::path& folder)> hook);

}  // namespace quarvel::platform
