// The registry rules of the seam: value types, refusals, missing values, typed
// comparisons, driven through a fake registry.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_parts.h"

namespace quarvel::platform {
namespace {

using fakes::FakeSystem;

// The tests share this path but no registry state. Those that reach the registry build their own
// FakeSystem first, call the free reg_ functions, then check the Result or what the fake recorded
// in writes and deleted.
const std::string KEY = "Software\\Quarvel Test";

TEST(RegWrite, TheTypeWordChoosesDwordOrText) {
    FakeSystem system;
    EXPECT_EQ(reg_write(Hive::HKCU, KEY, "Number", std::uint64_t{1}), (Result{true, ""}));
    EXPECT_EQ(reg_write(Hive::HKCU, KEY, "Text", std::string("1"), "SZ"), (Result{true, ""}));
    // EXPAND_SZ is accepted but stored as plain Sz, so this word does not lead to
    // RegType::ExpandSz.
    EXPECT_EQ(reg_write(Hive::HKCU, KEY, "Other", std::string("x"), "EXPAND_SZ"), (Result{true, ""}));

    // An ASSERT, because indexing a shorter vector below would be undefined behaviour.
    ASSERT_EQ(system.registry->writes.size(), 3u);
    EXPECT_EQ(system.registry->writes[0].type, RegType::Dword);
    EXPECT_EQ(system.registry->writes[1].type, RegType::Sz);
    EXPECT_EQ(system.registry->writes[2].type, RegType::Sz);
}

TEST(RegWrite, AValueOfTheWrongKindIsRefusedBeforeTheRegistryIsTouched) {
    FakeSystem system;
    // Without a type word a number is expected, and the text "1" is not converted into one.
    EXPECT_FALSE(reg_write(Hive::HKCU, KEY, "Number", std::string("1")).ok);
    EXPECT_FALSE(reg_write(Hive::HKCU, KEY, "Text", std::uint64_t{1}, "SZ").ok);
    EXPECT_FALSE(reg_write(Hive::HKCU, KEY, "List", std::vector<std::string>{"a"}, "SZ").ok);
    EXPECT_TRUE(system.registry->writes.empty());
}

// One registry outcome with both answers it leads to. Write and delete differ only for NotFound: a
// write has failed, while a delete already has what it wanted.
struct OutcomeCase {
    const char* name;
    RegOutcome outcome;
    Result write;   // what reg_write answers
    Result remove;  // what reg_delete answers
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OutcomeCase. Without it a failing case is printed as raw bytes.
void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

class RegistryOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(RegistryOutcome, BecomesTheStandardResult) {
    FakeSystem system;
    // Set before both calls, because the fake gives this one outcome to the write and to the
    // delete.
    system.registry->outcome = GetParam().outcome;
    EXPECT_EQ(reg_write(Hive::HKLM, KEY, "Value", std::uint64_t{0}), GetParam().write);
    EXPECT_EQ(reg_delete(Hive::HKLM, KEY, "Value"), GetParam().remove);
}

// AccessDenied turns into the fixed NEEDS_ADMIN text, while the text of an Error passes through
// unchanged. The lambda makes each name part of the test's name, so names may hold only letters,
// digits and underscores, and no two may be equal.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryOutcome,
    ::testing::Values(
        OutcomeCase{"ok", {RegStatus::Ok, ""}, {true, ""}, {true, ""}},
        OutcomeCase{"missing_value_or_key", {RegStatus::NotFound, ""}, {false, "The registry key was not found."},
                    {true, ""}},
        OutcomeCase{"access_denied", {RegStatus::AccessDenied, ""}, {false, NEEDS_ADMIN}, {false, NEEDS_ADMIN}},
        OutcomeCase{"other_error", {RegStatus::Error, "The disk is full."}, {false, "The disk is full."},
                    {false, "The disk is full."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegDeleteKey, AMissingKeyCountsAsDeleted) {
    FakeSystem system;
    system.registry->outcome = {RegStatus::NotFound, ""};
    EXPECT_EQ(reg_delete_key(Hive::HKCU, KEY), (Result{true, ""}));
}

TEST(RegEquals, AnIntegerNeverEqualsAText) {
    const std::optional<RegValue> one = RegValue(std::uint64_t{1});
    const std::optional<RegValue> text_one = RegValue(std::string("1"));
    // A list with the single item "1" is still a list and does not equal the text "1".
    const std::optional<RegValue> list_one = RegValue(std::vector<std::string>{"1"});
    const std::optional<RegValue> nothing;

    EXPECT_TRUE(reg_equals(one, 1));
    EXPECT_FALSE(reg_equals(one, 0));
    EXPECT_FALSE(reg_equals(one, std::string("1")));
    EXPECT_TRUE(reg_equals(text_one, std::string("1")));
    EXPECT_FALSE(reg_equals(text_one, 1));
    EXPECT_FALSE(reg_equals(list_one, std::string("1")));
    // A missing value is not read as a default: it equals neither 0 nor the empty text.
    EXPECT_FALSE(reg_equals(nothing, 0));
    EXPECT_FALSE(reg_equals(nothing, std::string()));
}

TEST(Registry, OffWindowsNothingReachesTheRegistry) {
    FakeSystem system(/*windows=*/false);
    EXPECT_EQ(reg_write(Hive::HKCU, KEY, "Value", std::uint64_t{1}), (Result{false, WINDOWS_ONLY}));
    EXPECT_EQ(reg_delete(Hive::HKCU, KEY, "Value"), (Result{false, WINDOWS_ONLY}));
    EXPECT_EQ(reg_delete_key(Hive::HKCU, KEY), (Result{false, WINDOWS_ONLY}));
    // The Result alone would not show that the fake was left alone, so both of its records are
    // checked too.
    EXPECT_TRUE(system.registry->writes.empty());
    EXPECT_TRUE(system.registry->deleted.empty());
}

}  // namespace
}  // namespace quarvel::platform
