#pragma once

// What the seam promises, as one suite typed over its implementations: the Win32
// system (tests/platform/win, run under Wine) and the simulated PC (tests/platform,
// run natively and under Wine). A behaviour checked here holds on both, so a test
// that relies on it on the simulated PC describes Windows.
//
// A backend brings its system and what a test needs to set up on it:
//   std::shared_ptr<System> system();
//   std::filesystem::path folder();    an empty folder of the test's own, removed afterwards
//   bool make_folder_link(const std::filesystem::path& link, const std::filesystem::path& target);
//   void hold_open(const std::filesystem::path& file);  in use, so it cannot be removed, until:
//   void release(const std::filesystem::path& file);
//   Args outliving_tool(const std::string& said);  prints `said` and a line end, starts a child of
//                                                  its own, and both would outlive any limit
//   bool tool_tree_gone(const CommandOutput& output);  neither that tool nor its child still runs

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/loopback_server.h"
#include "platform/net.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace quarvel::platform::contract {

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class Backend>
class SeamContract : public ::testing::Test {
protected:
    void SetUp() override { registry.delete_key(Hive::HKCU, KEY); }
    void TearDown() override { registry.delete_key(Hive::HKCU, KEY); }

    static constexpr const char* KEY = R"(Software\Quarvel Seam Contract)";
    Backend backend;
    ScopedSystem guard{backend.system()};
    Registry& registry = *current().registry;
    Files& files = *current().files;
    Processes& processes = *current().processes;
};

TYPED_TEST_SUITE_P(SeamContract);

// ---------------------------------------------------------------- registry

TYPED_TEST_P(SeamContract, EveryValueTypeReadsBackWithItsType) {
    const std::string key = std::string(this->KEY) + R"(\deeper\still)";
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
        ASSERT_TRUE(this->registry.write(Hive::HKCU, key, entry.name, entry.type, entry.value).ok()) << entry.name;
    }
    for (const auto& entry : entries) {
        const auto read = this->registry.read(Hive::HKCU, key, entry.name);
        ASSERT_TRUE(read.has_value()) << entry.name;
        EXPECT_EQ(read->name, entry.name);
        EXPECT_EQ(read->type, entry.type) << entry.name;
        EXPECT_EQ(read->value, entry.value) << entry.name;
    }
}

TYPED_TEST_P(SeamContract, ValuesThatDoNotFitTheirTypeAreRefused) {
    const RegEntry refused[] = {
        {"too big", RegType::Dword, std::uint64_t{0x100000000ull}},
        {"text as number", RegType::Dword, std::string("1")},
        {"number as text", RegType::Sz, std::uint64_t{1}},
        {"nul inside", RegType::Sz, std::string("a\0b", 3)},
        {"empty item", RegType::MultiSz, std::vector<std::string>{"a", "", "b"}},
    };
    for (const auto& entry : refused) {
        const RegOutcome outcome = this->registry.write(Hive::HKCU, this->KEY, entry.name, entry.type, entry.value);
        EXPECT_EQ(outcome.status, RegStatus::Error) << entry.name;
        EXPECT_FALSE(outcome.error.empty()) << entry.name;
        EXPECT_FALSE(this->registry.read(Hive::HKCU, this->KEY, entry.name).has_value()) << entry.name;
    }
}

TYPED_TEST_P(SeamContract, MissingKeysAndValuesReadAsNotFound) {
    const std::string key = this->KEY;
    EXPECT_FALSE(this->registry.read(Hive::HKCU, key, "absent").has_value());
    EXPECT_FALSE(this->registry.key_exists(Hive::HKCU, key));
    EXPECT_EQ(this->registry.delete_value(Hive::HKCU, key + "\\absent", "value").status, RegStatus::NotFound);
    EXPECT_EQ(this->registry.delete_key(Hive::HKCU, key + "\\absent").status, RegStatus::NotFound);
    EXPECT_TRUE(this->registry.sub_keys(Hive::HKCU, key).empty());
    EXPECT_TRUE(this->registry.values(Hive::HKCU, key).empty());

    ASSERT_TRUE(this->registry.create_key(Hive::HKCU, key).ok());
    EXPECT_EQ(this->registry.delete_value(Hive::HKCU, key, "absent").status, RegStatus::NotFound);
}

// Names ignore case. Sub-keys come back in the registry's own order, which ignores
// case too. Values come in the registry's order (creation order on Windows, by
// name under Wine), so only their set is the same everywhere.
TYPED_TEST_P(SeamContract, NamesIgnoreCaseAndSubKeysComeInNameOrder) {
    const std::string key = this->KEY;
    for (const char* name : {"beta", "Gamma", "Alpha", "delta"}) {
        ASSERT_TRUE(this->registry.create_key(Hive::HKCU, key + "\\" + name).ok());
    }
    EXPECT_THAT(this->registry.sub_keys(Hive::HKCU, key), ::testing::ElementsAre("Alpha", "beta", "delta", "Gamma"));

    ASSERT_TRUE(this->registry.write(Hive::HKCU, key, "zulu", RegType::Dword, std::uint64_t{26}).ok());
    ASSERT_TRUE(this->registry.write(Hive::HKCU, key, "Mike", RegType::Sz, std::string("13")).ok());
    ASSERT_TRUE(this->registry.write(Hive::HKCU, key, "alpha", RegType::Binary, Bytes{1}).ok());
    std::vector<std::pair<std::string, RegValue>> seen;
    for (const auto& entry : this->registry.values(Hive::HKCU, key)) seen.emplace_back(entry.name, entry.value);
    EXPECT_THAT(seen, ::testing::UnorderedElementsAre(std::pair<std::string, RegValue>{"zulu", std::uint64_t{26}},
                                                      std::pair<std::string, RegValue>{"Mike", std::string("13")},
                                                      std::pair<std::string, RegValue>{"alpha", Bytes{1}}));

    EXPECT_EQ(this->registry.read(Hive::HKCU, ascii_upper(key), "MIKE")->value, RegValue(std::string("13")));
    EXPECT_EQ(this->registry.read(Hive::HKCU, ascii_upper(key), "MIKE")->name, "MIKE") << "the name as asked";
    ASSERT_TRUE(this->registry.write(Hive::HKCU, key, "MIKE", RegType::Sz, std::string("14")).ok());
    EXPECT_EQ(this->registry.values(Hive::HKCU, key).size(), 3u) << "the same value, not a second one";
    EXPECT_TRUE(this->registry.key_exists(Hive::HKCU, ascii_lower(key) + "\\GAMMA"));
}

TYPED_TEST_P(SeamContract, DeletingAKeyTakesEverythingBelowIt) {
    const std::string key = this->KEY;
    ASSERT_TRUE(this->registry.write(Hive::HKCU, key + "\\a\\b\\c", "v", RegType::Sz, std::string("x")).ok());
    ASSERT_TRUE(this->registry.write(Hive::HKCU, key, "top", RegType::Sz, std::string("y")).ok());
    EXPECT_TRUE(this->registry.delete_key(Hive::HKCU, key).ok());
    EXPECT_FALSE(this->registry.key_exists(Hive::HKCU, key));
    EXPECT_FALSE(this->registry.key_exists(Hive::HKCU, key + "\\a\\b"));
    EXPECT_TRUE(this->registry.key_exists(Hive::HKCU, "Software"));
}

// The free functions that logic calls.
TYPED_TEST_P(SeamContract, FreeFunctionsKeepTypesAndTheirMessageRules) {
    const std::string key = this->KEY;
    EXPECT_EQ(reg_write(Hive::HKCU, key, "Flag", std::uint64_t{1}), (Result{true, ""}));
    EXPECT_EQ(reg_write(Hive::HKCU, key, "Text", std::string("1"), "SZ"), (Result{true, ""}));
    EXPECT_TRUE(reg_equals(reg_read(Hive::HKCU, key, "Flag"), std::uint64_t{1}));
    EXPECT_FALSE(reg_equals(reg_read(Hive::HKCU, key, "Flag"), std::string("1")));
    EXPECT_TRUE(reg_equals(reg_read(Hive::HKCU, key, "Text"), std::string("1")));
    EXPECT_FALSE(reg_equals(reg_read(Hive::HKCU, key, "Text"), std::uint64_t{1}));
    EXPECT_EQ(reg_read_entry(Hive::HKCU, key, "Text")->type, RegType::Sz);

    EXPECT_EQ(reg_delete(Hive::HKCU, key, "Flag"), (Result{true, ""}));
    EXPECT_FALSE(reg_read(Hive::HKCU, key, "Flag").has_value());
    EXPECT_EQ(reg_delete(Hive::HKCU, key, "Flag"), (Result{true, ""}));
    EXPECT_EQ(reg_delete(Hive::HKCU, key + "\\no such key", "Flag"), (Result{true, ""}));
    EXPECT_TRUE(reg_key_exists(Hive::HKCU, key)) << "deleting a value never deletes its key";

    EXPECT_TRUE(reg_set_default(Hive::HKCU, key + "\\Sub", "shown").ok);
    EXPECT_TRUE(reg_equals(reg_read(Hive::HKCU, key + "\\Sub", ""), std::string("shown")));
    EXPECT_THAT(reg_sub_keys(Hive::HKCU, key), ::testing::ElementsAre("Sub"));
    EXPECT_TRUE(reg_create_key(Hive::HKCU, key + "\\Empty").ok);
    EXPECT_TRUE(reg_delete_key(Hive::HKCU, key).ok);
    EXPECT_FALSE(reg_key_exists(Hive::HKCU, key));
    EXPECT_TRUE(reg_delete_key(Hive::HKCU, key).ok) << "a missing key is gone already";
}

TYPED_TEST_P(SeamContract, WritingIntoAnExistingKeyNeverCreatesOne) {
    const std::string key = this->KEY;
    EXPECT_EQ(reg_probe_key(Hive::HKCU, key).status, RegStatus::NotFound);
    EXPECT_EQ(reg_write_existing(Hive::HKCU, key, "Index", std::uint64_t{10}, RegType::Dword).status,
              RegStatus::NotFound);
    EXPECT_FALSE(reg_key_exists(Hive::HKCU, key));
    EXPECT_EQ(reg_delete_value(Hive::HKCU, key, "Index").status, RegStatus::NotFound);

    ASSERT_TRUE(reg_create_key(Hive::HKCU, key).ok);
    EXPECT_TRUE(reg_probe_key(Hive::HKCU, key).ok());
    EXPECT_TRUE(reg_write_existing(Hive::HKCU, key, "Index", std::uint64_t{10}, RegType::Dword).ok());
    EXPECT_EQ(reg_read_entry(Hive::HKCU, key, "Index")->type, RegType::Dword);
    EXPECT_TRUE(reg_delete_value(Hive::HKCU, key, "Index").ok());
    EXPECT_TRUE(reg_delete_value(Hive::HKCU, key, "Index").ok()) << "a value already gone";
}

// ---------------------------------------------------------------- files

TYPED_TEST_P(SeamContract, AtomicReplacePutsTheNewFileInTheOldOnesPlace) {
    const auto folder = this->backend.folder();
    write_file(folder / "applied.json", "old");
    write_file(folder / "applied.json.tmp", "new");
    EXPECT_EQ(this->files.atomic_replace(folder / "applied.json.tmp", folder / "applied.json"), (Result{true, ""}));
    EXPECT_EQ(read_file(folder / "applied.json"), "new");
    EXPECT_FALSE(std::filesystem::exists(folder / "applied.json.tmp"));

    write_file(folder / "first.tmp", "first");
    EXPECT_TRUE(this->files.atomic_replace(folder / "first.tmp", folder / "first.json").ok) << "no file to replace yet";
    EXPECT_EQ(read_file(folder / "first.json"), "first");

    const Result missing = this->files.atomic_replace(folder / "missing.tmp", folder / "applied.json");
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.message.empty());
    EXPECT_EQ(read_file(folder / "applied.json"), "new");
}

// A folder link inside the tree is never entered: the folder it points to, outside
// the tree, keeps every file. Windows removes the link itself; Wine cannot remove
// a folder link at all and counts it as skipped.
TYPED_TEST_P(SeamContract, RemoveTreeNeverFollowsAFolderLink) {
    const auto folder = this->backend.folder();
    const auto tree = folder / "tree";
    const auto outside = folder / "outside";
    std::filesystem::create_directories(tree / "sub");
    std::filesystem::create_directories(outside);
    write_file(tree / "a.txt", "12345");
    write_file(tree / "sub" / "b.txt", "1234567");
    write_file(outside / "keep.txt", "precious");
    if (!this->backend.make_folder_link(tree / "link", outside)) GTEST_SKIP() << "no folder links here";
    ASSERT_EQ(read_file(tree / "link" / "keep.txt"), "precious");

    const TreeRemoval removal = this->files.remove_tree(tree, false);
    EXPECT_EQ(read_file(outside / "keep.txt"), "precious");
    EXPECT_EQ(removal.freed_bytes, 12u);  // a.txt and sub\b.txt, nothing behind the link
    EXPECT_GE(removal.removed, 3u);       // a.txt, sub\b.txt, sub (and the link where it can go)
    EXPECT_EQ(removal.removed + removal.skipped, 4u);
    EXPECT_FALSE(std::filesystem::exists(tree / "a.txt"));
    EXPECT_FALSE(std::filesystem::exists(tree / "sub"));
    EXPECT_TRUE(std::filesystem::exists(tree));

    this->files.remove_tree(tree, true);
    EXPECT_EQ(read_file(outside / "keep.txt"), "precious");
}

// A listing reads each entry as it is: a folder link is a link, whatever it points to.
TYPED_TEST_P(SeamContract, ListingCallsAFolderLinkALinkAndSizesFiles) {
    const auto folder = this->backend.folder();
    const auto tree = folder / "tree";
    std::filesystem::create_directories(tree / "sub");
    std::filesystem::create_directories(folder / "outside");
    write_file(tree / "a.txt", "12345");
    if (!this->backend.make_folder_link(tree / "link", folder / "outside")) GTEST_SKIP() << "no folder links here";

    const auto entries = this->files.list_folder(tree);
    ASSERT_TRUE(entries);
    std::map<std::string, FolderEntry> by_name;
    for (const FolderEntry& entry : *entries) by_name[path_utf8(entry.path.filename())] = entry;
    ASSERT_EQ(by_name.size(), 3u);
    EXPECT_EQ(by_name["a.txt"].kind, EntryKind::File);
    EXPECT_EQ(by_name["a.txt"].size, 5u);
    EXPECT_EQ(by_name["sub"].kind, EntryKind::Directory);
    EXPECT_EQ(by_name["link"].kind, EntryKind::Link);
    EXPECT_EQ(by_name["link"].size, 0u);
    EXPECT_FALSE(this->files.list_folder(folder / "missing"));
}

TYPED_TEST_P(SeamContract, RemoveTreeCountsWhatItCannotRemove) {
    const auto tree = this->backend.folder() / "tree";
    std::filesystem::create_directories(tree);
    write_file(tree / "open.txt", "busy");
    write_file(tree / "free.txt", "ok");
    this->backend.hold_open(tree / "open.txt");
    const TreeRemoval removal = this->files.remove_tree(tree, true);
    this->backend.release(tree / "open.txt");
    EXPECT_EQ(removal.removed, 1u);
    EXPECT_EQ(removal.skipped, 2u);  // the file in use and so its folder
    EXPECT_EQ(removal.freed_bytes, 2u);
    EXPECT_TRUE(std::filesystem::exists(tree / "open.txt"));
    EXPECT_FALSE(std::filesystem::exists(tree / "free.txt"));
}

// A held file reads as before, but neither a replace nor a removal gets past
// the hold, from either side; once it is released both work again.
TYPED_TEST_P(SeamContract, AHeldFileCanBeReadButNotReplacedOrRemoved) {
    const auto folder = this->backend.folder();
    write_file(folder / "Quarvel-Setup.exe", "MZ checked");
    write_file(folder / "swap.tmp", "MZ planted");
    HeldFile held = this->files.hold_file(folder / "Quarvel-Setup.exe");
    ASSERT_TRUE(held) << held.error;
    EXPECT_EQ(read_file(folder / "Quarvel-Setup.exe"), "MZ checked");
    EXPECT_FALSE(this->files.atomic_replace(folder / "swap.tmp", folder / "Quarvel-Setup.exe").ok);
    EXPECT_FALSE(this->files.atomic_replace(folder / "Quarvel-Setup.exe", folder / "moved.exe").ok);
    EXPECT_EQ(this->files.remove_tree(folder, false).removed, 1u) << "only swap.tmp goes";
    EXPECT_EQ(read_file(folder / "Quarvel-Setup.exe"), "MZ checked");

    held.hold.reset();
    EXPECT_TRUE(this->files.atomic_replace(folder / "Quarvel-Setup.exe", folder / "moved.exe").ok);

    const HeldFile missing = hold_file(folder / "missing.exe");
    EXPECT_FALSE(missing);
    EXPECT_FALSE(missing.error.empty());
}

// ---------------------------------------------------------------- processes

// What such a start does is seen by each backend's own tests: the real shell runs
// it, the simulated PC records it.
TYPED_TEST_P(SeamContract, AShellLineStartRefusesVariablesWindowsCannotHold) {
    EXPECT_EQ(start_shell_line_detached({"exit 0", {{"QV_FILE_1", "C:\\Temp\\a.exe"}}}), (Result{true, ""}));
    const ChildEnvironment refused[] = {
        {{"", "value"}},
        {{"QV=FILE", "value"}},
        {{"QV_FILE", std::string("a\0b", 3)}},
    };
    for (const auto& environment : refused) {
        const Result result = this->processes.start_shell_line_detached({"exit 0", environment});
        EXPECT_FALSE(result.ok) << environment.front().name;
        EXPECT_THAT(result.message, ::testing::StartsWith("Could not start cmd.exe: The environment variable "));
    }
}

// The tool's child would outlive the limit too: the call fails naming the
// time-out, keeps what the tool printed before it, and leaves neither running.
TYPED_TEST_P(SeamContract, ATimeOutEndsTheToolAndItsChildren) {
    const Args tool = this->backend.outliving_tool("started");
    const CommandOutput output = this->processes.run(tool, 1.5);
    EXPECT_TRUE(output.started);
    EXPECT_TRUE(output.timed_out);
    EXPECT_EQ(output.error, tool.front() + " timed out after 1.5 s.");
    EXPECT_THAT(output.out, ::testing::HasSubstr("started\n"));
    EXPECT_TRUE(this->backend.tool_tree_gone(output));

    const Result result = run_cmd(this->backend.outliving_tool("again"), 1);
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.message, ::testing::HasSubstr("timed out after 1 s."));
}

TYPED_TEST_P(SeamContract, AProgramThatCannotStartIsDescribed) {
    for (const char* program : {"C:\\no\\such\\folder\\tool.exe", "quarvel-no-such-tool"}) {
        const CommandOutput output = this->processes.run({program, "--help"}, 10);
        const std::string prefix = std::string("Could not start ").append(program).append(": ");
        EXPECT_FALSE(output.started) << program;
        EXPECT_THAT(output.error, ::testing::StartsWith(prefix));
        EXPECT_GT(output.error.size(), prefix.size()) << "the system's description is missing";
        EXPECT_EQ(run_cmd({program, "--help"}), (Result{false, output.error}));
    }
    const CommandOutput nothing = this->processes.run({}, 1);
    EXPECT_FALSE(nothing.started);
    EXPECT_FALSE(nothing.error.empty());
}

// ---------------------------------------------------------------- network

// The latency probe's connect: a port that something listens on answers, the same
// port once nothing listens there does not, and neither does a missing address.
TYPED_TEST_P(SeamContract, ATcpConnectReachesOnlyAListeningPort) {
    using std::chrono::seconds;
    std::string error;
    auto server = LoopbackServer::start(0, [](const ServerRequest&) { return ServerAnswer{}; }, error);
    ASSERT_TRUE(server) << error;
    const std::uint16_t port = server->port();
    EXPECT_TRUE(tcp_connect("127.0.0.1", port, seconds(5)));
    server->stop();
    EXPECT_FALSE(tcp_connect("127.0.0.1", port, seconds(5)));
    EXPECT_FALSE(tcp_connect("", port, seconds(5)));
}

TYPED_TEST_P(SeamContract, AnAddressLiteralResolvesToItselfAndNoNameToNothing) {
    EXPECT_EQ(resolve_ipv4("127.0.0.1"), "127.0.0.1");
    EXPECT_FALSE(resolve_ipv4(""));
}

REGISTER_TYPED_TEST_SUITE_P(SeamContract, EveryValueTypeReadsBackWithItsType, ValuesThatDoNotFitTheirTypeAreRefused,
                            MissingKeysAndValuesReadAsNotFound, NamesIgnoreCaseAndSubKeysComeInNameOrder,
                            DeletingAKeyTakesEverythingBelowIt, FreeFunctionsKeepTypesAndTheirMessageRules,
                            WritingIntoAnExistingKeyNeverCreatesOne,
                            AtomicReplacePutsTheNewFileInTheOldOnesPlace, RemoveTreeNeverFollowsAFolderLink,
                            ListingCallsAFolderLinkALinkAndSizesFiles,
                            RemoveTreeCountsWhatItCannotRemove, AHeldFileCanBeReadButNotReplacedOrRemoved,
                            ATimeOutEndsTheToolAndItsChildren, AProgramThatCannotStartIsDescribed,
                            AShellLineStartRefusesVariablesWindowsCannotHold,
                            ATcpConnectReachesOnlyAListeningPort, AnAddressLiteralResolvesToItselfAndNoNameToNothing);

}  // namespace quarvel::platform::contract
