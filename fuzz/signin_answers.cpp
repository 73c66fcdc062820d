// What the sign-in provider answers: a rate-limit answer's body and Retry-After
// header, and the page text built from its error words.

#include "fuzz_pc.h"
#include "platform/http.h"
#include "signin/discord_auth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvel;
    const std::string text = fuzz::as_text(data, size);
    const auto [body, retry_after] = fuzz::split_at_nul(text);

    platform::HttpResponse answer;
    answer.status = 429;
    answer.body = body;
    answer.headers = {{"Content-Type", "application/json"}, {"Retry-After", retry_after}};
    const double wait = signin::retry_after_seconds(answer);
    if (!(wait >= 0)) __builtin_trap();  // a negative or NaN wait would spin or stall the sign-in
    (void)signin::rate_limit_message(answer);
    (void)signin::html(body, retry_after);
    return 0;
}
