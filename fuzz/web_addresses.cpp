// Addresses and forms from outside: the avatar address rule, a redirect's
// Location resolved against its page, and query strings and form bodies, whose
// encoding must give back exactly what it was given.

#include "fuzz_pc.h"
#include "platform/http_client.h"
#include "signin/avatar_fetch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvel;
    const std::string text = fuzz::as_text(data, size);
    const auto [base, reference] = fuzz::split_at_nul(text);

    (void)signin::avatar_address_allowed(text);
    const std::string resolved = platform::resolve_url(base, reference);
    (void)signin::avatar_address_allowed(resolved);

    const platform::FormFields fields = platform::form_decode(text);
    (void)platform::form_value(fields, "code");
    if (platform::form_decode(platform::form_encode(fields)) != fields) __builtin_trap();
    return 0;
}
