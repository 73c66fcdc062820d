#include "signin/discord_config.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/process_environment.h"

namespace quarvel::signin {
namespace {

TEST(DiscordClientId, TheEnvironmentOverridesTheBuiltInIdUnlessEmpty) {
    const char* before = std::getenv("DISCORD_CLIENT_ID");
    const std::string saved = before ? before : "";

    platform::set_environment_variable("DISCORD_CLIENT_ID", "");
    const std::string built_in = discord_client_id();
    EXPECT_FALSE(built_in.empty());

    platform::set_environment_variable("DISCORD_CLIENT_ID", "987654321098765432");
    EXPECT_EQ(discord_client_id(), "987654321098765432");
    EXPECT_NE(built_in, "987654321098765432");

    platform::set_environment_variable("DISCORD_CLIENT_ID", saved);
}

TEST(DiscordRedirect, IsTheRegisteredLocalAddress) {
    EXPECT_EQ(discord_redirect_uri(), "http://localhost:8462/callback");
    EXPECT_EQ(discord_redirect_uri(50123), "http://localhost:50123/callback");
}

}  // namespace
}  // namespace quarvel::signin
