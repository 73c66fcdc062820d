#pragma once

#include <objbase.h>

namespace quarvel::platform {

// The shell's execute calls may use COM, on whatever thread they are made: the
// thread gets an apartment for the call unless it already has one.
class ComScope {
public:
    ComScope() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComScope() {
        if (initialised_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool initialised_;
};

}  // namespace quarvel::platform
