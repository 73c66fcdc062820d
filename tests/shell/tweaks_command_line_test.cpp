// The tweak command line of the real executable, on simulated PCs that live in
// folders of their own, as a user would run it: `quarvel --simulate=DIR tweaks ...`.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include <QProcess>
#include <QProcessEnvironment>

#include "platform/sim/sim_pc.h"

namespace quarvel::shell {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exit_code = -1;
    std::string out;
    std::string err;
};

std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TweaksCommandLine : public ::testing::Test {
protected:
    fs::path root = fs::temp_directory_path() / ("quarvel-cli-" + std::to_string(::getpid()));

    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Runs in `root`, so a profile named without a folder lands there.
    Outcome quarvel(const std::string& machine, const QStringList& words) {
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QUARVEL_SIMULATE");
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(QString::fromStdString(root.string()));
        QStringList args{QString::fromStdString("--simulate=" + (root / machine).string()), "tweaks"};
        args << words;
        app.start(QUARVEL_EXE, args);
        if (!app.waitForFinished(60000)) return {};
        return {app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1, app.readAllStandardOutput().toStdString(),
                app.readAllStandardError().toStdString()};
    }

    // The keys `tweaks list` shows as applied (a key may hold a blank: the columns
    // are two blanks apart at least).
    std::set<std::string> applied(const std::string& machine) {
        const Outcome listed = quarvel(machine, {"list"});
        EXPECT_EQ(listed.exit_code, 0) << listed.err;
        std::set<std::string> keys;
        std::istringstream lines(listed.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.ends_with("  applied")) keys.insert(line.substr(0, line.find("  ")));
        }
        return keys;
    }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(root / name, std::ios::binary) << text;
    }
};

TEST_F(TweaksCommandLine, AProfileExportedOnOneMachineAndImportedOnAFreshOneLeavesBothAlike) {
    const Outcome applied_a = quarvel("a", {"apply", "tweak:disable_cortana", "tweak:disable_search_indexing",
                                            "boost:Windows Game Mode", "bios:nx_dep"});
    ASSERT_EQ(applied_a.exit_code, 0) << applied_a.out << applied_a.err;
    const Outcome exported = quarvel("a", {"export", "p.json"});
    ASSERT_EQ(exported.exit_code, 0) << exported.err;
    ASSERT_TRUE(fs::exists(root / "p.json"));

    const auto before_import = applied("b");
    const Outcome imported = quarvel("b", {"import", "p.json"});
    ASSERT_EQ(imported.exit_code, 0) << imported.out << imported.err;

    const auto on_a = applied("a");
    for (const char* key : {"tweak:disable_cortana", "tweak:disable_search_indexing", "boost:Windows Game Mode",
                            "bios:nx_dep"}) {
        EXPECT_TRUE(on_a.count(key)) << key;
        EXPECT_FALSE(before_import.count(key)) << key << " was applied on the fresh machine already";
    }
    EXPECT_EQ(applied("b"), on_a);
}

TEST_F(TweaksCommandLine, WhatIfLeavesTheMachineAndTheRecordAsTheyWere) {
    write("p.json", R"({"tweaks": ["tweak:disable_cortana", "tweak:disable_sysmain", "net:nagle"]})");
    ASSERT_EQ(quarvel("c", {"list"}).exit_code, 0);  // the machine, made and saved
    const fs::path machine_file = root / "c" / "simulated-pc.json";
    ASSERT_TRUE(fs::exists(machine_file));
    const std::string machine_before = file_text(machine_file);

    const Outcome imported = quarvel("c", {"import", "p.json", "--what-if"});
    EXPECT_EQ(imported.exit_code, 0) << imported.err;
    EXPECT_NE(imported.out.find("service SysMain: start type disabled"), std::string::npos) << imported.out;
    const Outcome applied = quarvel("c", {"apply", "tweak:disable_widgets", "--what-if"});
    EXPECT_EQ(applied.exit_code, 0) << applied.err;
    EXPECT_NE(applied.out.find("TaskbarDa = 0 (REG_DWORD)"), std::string::npos) << applied.out;

    EXPECT_EQ(file_text(machine_file), machine_before);
    EXPECT_FALSE(fs::exists(root / "c" / ".quarvel" / "applied.json"));
}

TEST_F(TweaksCommandLine, BadInputExitsTwoNamingTheKeyOrTheLine) {
    write("unknown.json", "{\n  \"tweaks\": [\n    \"tweak:disable_cortana\",\n    \"tweak:turbo_mode\"\n  ]\n}");
    write("broken.json", "{\n  \"tweaks\": [\n    \"tweak:disable_cortana\",\n  ]\n}");
    const struct {
        QStringList words;
        std::string named;
    } cases[] = {
        {{"import", "unknown.json"}, "unknown.json, line 4: Unknown tweak key 'tweak:turbo_mode'"},
        {{"import", "broken.json"}, "broken.json: line 4: "},
        {{"import", "missing.json"}, "missing.json"},
        {{"apply", "tweak:turbo_mode"}, "'tweak:turbo_mode'"},
        {{"frobnicate"}, "Usage: quarvel tweaks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        const Outcome run = quarvel("d", c.words);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    }
    EXPECT_TRUE(applied("d").count("tweak:disable_cortana") == 0);
}

TEST_F(TweaksCommandLine, SomeFailingExitsOneAndKeepsWhatSucceeded) {
    {
        // A machine whose programs start without administrator rights.
        auto pc = platform::sim::SimPc::create({.dir = root / "e", .persistent = true});
        pc->set_elevated(false);
    }
    const Outcome run = quarvel("e", {"apply", "tweak:disable_cortana", "tweak:disable_prefetch"});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("Disable Prefetch: Needs administrator rights"), std::string::npos) << run.err;
    const auto now = applied("e");
    EXPECT_TRUE(now.count("tweak:disable_cortana"));
    EXPECT_FALSE(now.count("tweak:disable_prefetch"));
}

}  // namespace
}  // namespace quarvel::shell
