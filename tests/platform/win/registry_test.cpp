#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/native.h"
#include "platform/platform.h"

namespace quarvel::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

const std::string KEY = "Software\\QuarvelTest";

// Every test starts from and leaves behind an HKCU without the test key.
class Win32RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { registry_.delete_key(Hive::HKCU, KEY); }
    void TearDown() override { registry_.delete_key(Hive::HKCU, KEY); }

    ScopedSystem guard_{make_native_system()};
    Registry& registry_ = *current().registry;
};

TEST_F(Win32RegistryTest, EveryValueTypeReadsBackWithItsType) {
    const RegEntry entries[] = {
        {"dword", RegType::Dword, std::uint64_t{0xFFFFFFFFu}},
        {"qword", RegType::Qword, std::uint64_t{0x0123456789ABCDEFull}},
        {"text", RegType::Sz, std::string("caf\xC3\xA9 \xE2\x82\xAC")},
        {"expand", RegType::ExpandSz, std::string("%SystemRoot%\\system32")},  // stays unexpanded
        {"list", RegType::MultiSz, std::vector<std::string>{"one", "two words", "\xC3\xBC"}},
        {"no items", RegType::MultiSz, std::vector<std::string>{}},
        {"bytes", RegType::Binary, Bytes{0x00, 0xFF, 0x10, 0x00}},
        {"", RegType::Sz, std::string("the default value")},
    };
    for (const auto& entry : entries) {
        ASSERT_TRUE(registry_.write(Hive::HKCU, KEY + "\\deeper\\still", entry.name, entry.type, entry.value).ok())
            << entry.name;
    }
    for (const auto& entry : entries) {
        const auto read = registry_.read(Hive::HKCU, KEY + "\\deeper\\still", entry.name);
        ASSERT_TRUE(read.has_value()) << entry.name;
        EXPECT_EQ(read->name, entry.name);
        EXPECT_EQ(read->type, entry.type) << entry.name;
        EXPECT_EQ(read->value, entry.value) << entry.name;
    }
}

TEST_F(Win32RegistryTest, ValuesThatDoNotFitTheirTypeAreRefused) {
    const RegEntry refused[] = {
        {"too big", RegType::Dword, std::uint64_t{0x100000000ull}},
        {"text as number", RegType::Dword, std::string("1")},
        {"number as text", RegType::Sz, std::uint64_t{1}},
        {"nul inside", RegType::Sz, std::string("a\0b", 3)},
        {"empty item", RegType::MultiSz, std::vector<std::string>{"a", "", "b"}},
    };
    for (const auto& entry : refused) {
        const RegOutcome outcome = registry_.write(Hive::HKCU, KEY, entry.name, entry.type, entry.value);
        EXPECT_EQ(outcome.status, RegStatus::Error) << entry.name;
        EXPECT_FALSE(outcome.error.empty()) << entry.name;
        EXPECT_FALSE(registry_.read(Hive::HKCU, KEY, entry.name).has_value()) << entry.name;
    }
}

TEST_F(Win32RegistryTest, MissingKeysAndValuesReadAsNotFound) {
    EXPECT_FALSE(registry_.read(Hive::HKCU, KEY, "absent").has_value());
    EXPECT_FALSE(registry_.key_exists(Hive::HKCU, KEY));
    EXPECT_EQ(registry_.delete_value(Hive::HKCU, KEY + "\\absent", "value").status, RegStatus::NotFound);
    EXPECT_EQ(registry_.delete_key(Hive::HKCU, KEY + "\\absent").status, RegStatus::NotFound);
    EXPECT_TRUE(registry_.sub_keys(Hive::HKCU, KEY).empty());
    EXPECT_TRUE(registry_.values(Hive::HKCU, KEY).empty());
}

// Sub-keys come back in the registry's own order, which ignores case, and not
// re-sorted by their bytes. Values come in the registry's order too (creation
// order on Windows, by name under Wine), so only their set is the same everywhere.
TEST_F(Win32RegistryTest, EnumerationKeepsTheRegistrysOrder) {
    for (const char* name : {"beta", "Gamma", "Alpha", "delta"}) {
        ASSERT_TRUE(registry_.create_key(Hive::HKCU, KEY + "\\" + name).ok());
    }
    EXPECT_THAT(registry_.sub_keys(Hive::HKCU, KEY), ElementsAre("Alpha", "beta", "delta", "Gamma"));

    ASSERT_TRUE(registry_.write(Hive::HKCU, KEY, "zulu", RegType::Dword, std::uint64_t{26}).ok());
    ASSERT_TRUE(registry_.write(Hive::HKCU, KEY, "Mike", RegType::Sz, std::string("13")).ok());
    ASSERT_TRUE(registry_.write(Hive::HKCU, KEY, "alpha", RegType::Binary, Bytes{1}).ok());
    std::vector<std::pair<std::string, RegValue>> seen;
    for (const auto& entry : registry_.values(Hive::HKCU, KEY)) seen.emplace_back(entry.name, entry.value);
    EXPECT_THAT(seen, UnorderedElementsAre(std::pair<std::string, RegValue>{"zulu", std::uint64_t{26}},
                                           std::pair<std::string, RegValue>{"Mike", std::string("13")},
                                           std::pair<std::string, RegValue>{"alpha", Bytes{1}}));
}

TEST_F(Win32RegistryTest, DeletingAKeyTakesEverythingBelowIt) {
    ASSERT_TRUE(registry_.write(Hive::HKCU, KEY + "\\a\\b\\c", "v", RegType::Sz, std::string("x")).ok());
    ASSERT_TRUE(registry_.write(Hive::HKCU, KEY, "top", RegType::Sz, std::string("y")).ok());
    EXPECT_TRUE(registry_.delete_key(Hive::HKCU, KEY).ok());
    EXPECT_FALSE(registry_.key_exists(Hive::HKCU, KEY));
    EXPECT_TRUE(registry_.key_exists(Hive::HKCU, "Software"));
}

// The free functions logic calls, on the real registry.
TEST_F(Win32RegistryTest, FreeFunctionsKeepTypesAndTheirMessageRules) {
    EXPECT_EQ(reg_write(Hive::HKCU, KEY, "Flag", std::uint64_t{1}), (Result{true, ""}));
    EXPECT_EQ(reg_write(Hive::HKCU, KEY, "Text", std::string("1"), "SZ"), (Result{true, ""}));
    EXPECT_TRUE(reg_equals(reg_read(Hive::HKCU, KEY, "Flag"), std::uint64_t{1}));
    EXPECT_FALSE(reg_equals(reg_read(Hive::HKCU, KEY, "Flag"), std::string("1")));
    EXPECT_TRUE(reg_equals(reg_read(Hive::HKCU, KEY, "Text"), std::string("1")));
    EXPECT_FALSE(reg_equals(reg_read(Hive::HKCU, KEY, "Text"), std::uint64_t{1}));
    EXPECT_EQ(reg_read_entry(Hive::HKCU, KEY, "Text")->type, RegType::Sz);

    EXPECT_EQ(reg_delete(Hive::HKCU, KEY, "Flag"), (Result{true, ""}));
    EXPECT_FALSE(reg_read(Hive::HKCU, KEY, "Flag").has_value());
    EXPECT_EQ(reg_delete(Hive::HKCU, KEY, "Flag"), (Result{true, ""}));
    EXPECT_EQ(reg_delete(Hive::HKCU, KEY + "\\no such key", "Flag"), (Result{true, ""}));
    EXPECT_TRUE(reg_key_exists(Hive::HKCU, KEY)) << "deleting a value never deletes its key";

    EXPECT_TRUE(reg_set_default(Hive::HKCU, KEY + "\\Sub", "shown").ok);
    EXPECT_TRUE(reg_equals(reg_read(Hive::HKCU, KEY + "\\Sub", ""), std::string("shown")));
    EXPECT_THAT(reg_sub_keys(Hive::HKCU, KEY), ElementsAre("Sub"));
    EXPECT_TRUE(reg_create_key(Hive::HKCU, KEY + "\\Empty").ok);
    EXPECT_TRUE(reg_delete_key(Hive::HKCU, KEY).ok);
    EXPECT_FALSE(reg_key_exists(Hive::HKCU, KEY));
    EXPECT_TRUE(reg_delete_key(Hive::HKCU, KEY).ok) << "a missing key is gone already";
}

// Some values belong only in keys Windows made: writing them must not make the key.
TEST_F(Win32RegistryTest, WritingIntoAnExistingKeyNeverCreatesOne) {
    EXPECT_EQ(reg_probe_key(Hive::HKCU, KEY).status, RegStatus::NotFound);
    EXPECT_EQ(reg_write_existing(Hive::HKCU, KEY, "Index", std::uint64_t{10}, RegType::Dword).status,
              RegStatus::NotFound);
    EXPECT_FALSE(reg_key_exists(Hive::HKCU, KEY));
    EXPECT_EQ(reg_delete_value(Hive::HKCU, KEY, "Index").status, RegStatus::NotFound);

    ASSERT_TRUE(reg_create_key(Hive::HKCU, KEY).ok);
    EXPECT_TRUE(reg_probe_key(Hive::HKCU, KEY).ok());
    EXPECT_TRUE(reg_write_existing(Hive::HKCU, KEY, "Index", std::uint64_t{10}, RegType::Dword).ok());
    EXPECT_EQ(reg_read_entry(Hive::HKCU, KEY, "Index")->type, RegType::Dword);
    EXPECT_TRUE(reg_delete_value(Hive::HKCU, KEY, "Index").ok());
    EXPECT_TRUE(reg_delete_value(Hive::HKCU, KEY, "Index").ok()) << "a value already gone";
}

}  // namespace
}  // namespace quarvel::platform
