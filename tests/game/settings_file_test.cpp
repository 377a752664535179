// data.dat: the settings and progress file.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>

#include "headless_game.h"
#include "platform/ini_storage.h"

using testing_support::GameOptions;
using testing_support::HeadlessGame;

namespace {

// Reads data.dat with Python's configparser (keys case-kept) and prints it
// back as section.key=value lines in file order.
std::string readWithConfigparser(const std::filesystem::path& file) {
    std::string cmd =
        "python3 -c \"import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1])\n"
        "[print(s+'.'+k+'='+v) for s in c.sections() for k,v in c[s].items()]\" " +
        file.string();
    std::string out;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return out;
    // fgets takes at most 255 bytes at a time; a longer line arrives in pieces, which the loop
    // joins again.
    char buf[256];
    while (fgets(buf, sizeof buf, pipe)) out += buf;
    pclose(pipe);
    return out;
}

}  // namespace

TEST(SettingsFile, WhatTheGameWritesReadsBackWithARealIniReader) {
    HeadlessGame g;
    g.run("step");
    auto& s = g.game().settings;
    s.writeSetting("zvuky", 0);
    s.writeSetting("jazyk", 1);
    s.setAchievement(core::achievement::plaz);
    s.recordKill();
    // The returned text is not needed here: the call comes first so that the file is on disk when
    // Python opens it.
    g.dataFile();
    EXPECT_EQ(readWithConfigparser(g.dataDir() / "data.dat"),
              "main.zvuky=0\nmain.jazyk=1\nachievementy.plaz=1\nachievementy.tvojeVrazdy=1\n"
              "achievementy.noveVrazdy=1\n");
    auto writes = g.events("ini-write");
    EXPECT_EQ(writes, (std::vector<std::string>{"main.zvuky=0", "main.jazyk=1", "achievementy.plaz=1",
                                                "achievementy.tvojeVrazdy=1", "achievementy.noveVrazdy=1"}));
}

TEST(SettingsFile, RecordAKillCountsFromTheStoredValues) {
    auto dir = testing_support::freshDir("data");
    testing_support::writeDataFile(dir, "[achievementy]\ntvojeVrazdy=4\nnoveVrazdy=2\n");
    HeadlessGame g(GameOptions().in(dir));
    g.run("step");
    g.state().tvojeVrazdy = 99;  // the copies in memory do not count
    g.game().settings.recordKill();
    // recordKill() reads the 4 and 2 from the file and writes 5 and 3, where the 99 in memory
    // would have given 100.
    EXPECT_NE(g.dataFile().find("tvojeVrazdy=5\nnoveVrazdy=3"), std::string::npos);
    // Memory ends with the 4 and 2 that were read, not the 5 and 3 that were written. Code that
    // needs the new counts has to read the settings again.
    EXPECT_EQ(g.state().tvojeVrazdy, 4);
    EXPECT_EQ(g.state().noveVrazdy, 2);
    g.game().settings.recordKill();
    EXPECT_NE(g.dataFile().find("tvojeVrazdy=6\nnoveVrazdy=4"), std::string::npos);
    // Told that four are uploaded, it brings noveVrazdy from 4 to 0 in memory and in the file,
    // while tvojeVrazdy keeps its 6.
    g.game().settings.clearUploadedKills(4);
    EXPECT_EQ(g.state().noveVrazdy, 0);
    EXPECT_NE(g.dataFile().find("tvojeVrazdy=6\nnoveVrazdy=0"), std::string::npos);
}

TEST(SettingsFile, ProgressSumsGroupsAndDamagedValuesReadAsDefaults) {
    auto dir = testing_support::freshDir("data");
    testing_support::writeDataFile(dir,
                                   "[achievementy]\nplaz=1\nodpaleniAtomovky=5\nhoumles=1\nvyloha=1\nzvonek=1\n"
                                   "reznik=1\nhospodsky=x\ntvojeVrazdy=-3\nnoveVrazdy=99999999999999\n"
                                   "[main]\nzvuky=0\nmystery=42\n");
    HeadlessGame g(GameOptions().in(dir));
    g.run("step");
    core::Progress p = g.game().settings.readProgress();
    // The four sums come to 1 + 2 + 1 + 1 = 5, as many as there are keys set to a plain 1. The 5
    // and the x are there as damaged values.
    EXPECT_EQ(p.uspesneKonce, 1);
    EXPECT_EQ(p.slepeUlicky, 2);
    EXPECT_EQ(p.zadrzeni, 1);
    EXPECT_EQ(p.umrti, 1);
    EXPECT_EQ(g.state().tvojeVrazdy, 0);
    EXPECT_EQ(g.state().noveVrazdy, 0);
    // A write keeps every key the file held, even ones the game does not know.
    g.game().settings.setAchievement(core::achievement::plaz);
    std::string file = g.dataFile();
    EXPECT_NE(file.find("mystery=42"), std::string::npos);
    EXPECT_NE(file.find("zvuky=0"), std::string::npos);
    EXPECT_NE(file.find("reznik=1"), std::string::npos);
}

TEST(SettingsFile, NoFileGivesDefaultsAndNothingIsWrittenByReading) {
    HeadlessGame g;
    g.run("step");
    core::Progress p = g.game().settings.readProgress();
    EXPECT_EQ(p.uspesneKonce + p.slepeUlicky + p.zadrzeni + p.umrti, 0);
    EXPECT_FALSE(std::filesystem::exists(g.dataDir() / "data.dat"));
}

TEST(SettingsFile, AWriteThatFailsLikeAFullDiskLeavesTheOldFile) {
    auto dir = testing_support::freshDir("data");
    const std::string old = "[main]\nzvuky=0\n";
    testing_support::writeDataFile(dir, old);
    // The limit is set in a child process because a lowered hard limit cannot be raised again
    // without privilege and would hamper the rest of the test run.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file size limit makes writes fail as on a full disk, even for root.
        std::signal(SIGXFSZ, SIG_IGN);
        // Eight bytes against the 4096 to be written, so the write cannot finish. With the signal
        // ignored it fails with an error instead of ending the child.
        rlimit limit{8, 8};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool written = platform::writeFileAtomically(dir / "data.dat", std::string(4096, '#'));
        // _exit leaves at once, without the test framework's own ending or a second flush of
        // output copied from the parent. The code is 0 when the write failed, which is the result
        // wanted.
        _exit(written ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
    EXPECT_EQ(testing_support::readFile(dir / "data.dat"), old);
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), "data.dat") << "left behind: " << entry.path();
}

// Kills a process that rewrites data.dat in a tight loop at random moments;
// the file must be whole every time.
TEST(SettingsFile, KilledInTheMiddleOfWritingTheFileIsAlwaysComplete) {
    auto dir = testing_support::freshDir("data");
    std::mt19937 random(20261222);
    for (int round = 0; round < 40; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::NullTranscript quiet;
            platform::IniStorage storage(dir / "data.dat", quiet);
            // The loop has no way out: the child runs until it is killed and does not fall through
            // into the checks below.
            for (long i = 0;; ++i) {
                platform::IniAccess file(storage);
                file.set("main", "zvuky", std::to_string(i % 2));
                // Both counts get the same i, so a file mixed from two passes would show two
                // different numbers.
                file.set("achievementy", "tvojeVrazdy", std::to_string(i));
                file.set("achievementy", "noveVrazdy", std::to_string(i));
                file.close();
                storage.flush();
            }
        }
        // Waits 2000 to 21999 microseconds, so the kills are spread over different moments of the
        // child's work. The seed is fixed, but the exact point still depends on the scheduler.
        usleep(2000 + random() % 20000);
        kill(child, SIGKILL);
        // Waits until the child is really gone, so that the next storage does not share the folder
        // with a live writer.
        waitpid(child, nullptr, 0);
        {
            platform::NullTranscript quiet;
            // Opening the storage, as the next start would, is what clears a temporary file left
            // by the kill. The block ends before the folder is listed, so this storage is closed
            // by then.
            platform::IniStorage nextStart(dir / "data.dat", quiet);
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename(), "data.dat") << "left after the next start in round " << round;
        std::string text = testing_support::readFile(dir / "data.dat");
        if (text.empty()) continue;  // killed before the very first rename
        auto doc = platform::IniDocument::parse(text);
        auto total = doc.get("achievementy", "tvojeVrazdy");
        auto fresh = doc.get("achievementy", "noveVrazdy");
        ASSERT_TRUE(total && fresh && doc.get("main", "zvuky")) << "torn file in round " << round << ":\n" << text;
        EXPECT_EQ(*total, *fresh);
        // Parsing and serialising must give back the very same bytes. A half line that the parser
        // dropped would go unnoticed in the checks above but shows here.
        EXPECT_EQ(text, doc.serialize());
    }
}

TEST(SettingsFile, StartUpRemovesTheGamesLeftoverTemporaryFilesOnly) {
    auto dir = testing_support::freshDir("data");
    testing_support::writeDataFile(dir, "[main]\nzvuky=0\n");
    // These names end in two numbers with a dot between them, or in 16 hexadecimal digits.
    const char* leftovers[] = {"data.dat.tmp.4242.0", "data.dat.tmp.1.17", "data.dat.tmp.0123456789abcdef"};
    // Each name misses the pattern in its own way: nothing after the prefix, a word, an extra
    // ending, another file's name, another suffix.
    const char* foreign[] = {"data.dat.tmp.", "data.dat.tmp.notes", "data.dat.tmp.1.0.txt", "other.dat.tmp.1.0",
                             "data.dat.bak"};
    // The leftovers say 1 where data.dat says 0, so a game that took its settings from one of them
    // would be caught by the zvuky check.
    for (const char* name : leftovers) std::ofstream(dir / name) << "[main]\nzvuky=1\n";
    for (const char* name : foreign) std::ofstream(dir / name) << "not the game's";
    HeadlessGame g(GameOptions().in(dir));
    g.run("step");
    EXPECT_EQ(g.state().zvuky, 0);
    for (const char* name : leftovers) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    for (const char* name : foreign) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
}

// Two containers that share the data folder both run the game as process 1:
// the other one's leftovers carry the names this one would pick.
TEST(SettingsFile, AWriteLandsBesideLeftoversOfAnotherProcessWithTheSameId) {
    HeadlessGame g;
    g.run("step");
    // Made after the game has started, since start-up would clear them away. They take the numbers
    // 0 to 999 under this process's own id, and the write must go through all the same.
    for (int n = 0; n < 1000; ++n)
        std::ofstream(g.dataDir() / ("data.dat.tmp." + std::to_string(getpid()) + "." + std::to_string(n)));
    g.game().settings.writeSetting("zvuky", 0);
    EXPECT_NE(g.dataFile().find("zvuky=0"), std::string::npos);
}

TEST(SettingsFile, AFailedWriteIsReportedAndItsChangesGoWithTheNextWrite) {
    HeadlessGame g;
    g.run("step");
    auto& settings = g.game().settings;
    // A folder in the file's place makes every write fail until it goes.
    std::filesystem::create_directories(g.dataDir() / "data.dat" / "in-the-way");
    testing::internal::CaptureStderr();
    settings.writeSetting("zvuky", 0);
    // Each flush tries the file again and fails, which gives one line of report; the changes stay
    // in memory for the next try.
    g.platform().storage().flush();
    settings.recordKill();
    g.platform().storage().flush();
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("data.dat"), std::string::npos) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2) << "one line per failed write:\n" << report;
    settings.readProgress();
    EXPECT_EQ(g.state().tvojeVrazdy, 1) << "what the game holds counts, not the old file";

    std::filesystem::remove_all(g.dataDir() / "data.dat");
    // Brings one new change, yet the file must afterwards hold the two failed writes as well.
    settings.setAchievement(core::achievement::plaz);
    std::string file = g.dataFile();
    for (const char* line : {"zvuky=0\n", "tvojeVrazdy=1\n", "noveVrazdy=1\n", "plaz=1\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line << " missing from:\n" << file;
}

TEST(SettingsFile, ADamagedLineIsDroppedAndTheLinesAfterItStay) {
    using namespace std::string_literals;
    auto dir = testing_support::freshDir("data");
    // The s suffix keeps the text's full length; as a plain C string it would end at the first
    // zero byte, inside the third line.
    testing_support::writeDataFile(
        dir, "[main]\nvibrace=0\nno\0te=torn\n\0\nzvuky=0\n[achievementy]\nplaz=1\ntvojeVrazdy=7\nnoveVrazdy=2\n"s);
    HeadlessGame g(GameOptions().in(dir));
    g.run("step");
    EXPECT_EQ(g.state().vibrace, 0);
    EXPECT_EQ(g.state().zvuky, 0);
    g.game().settings.recordKill();
    std::string file = g.dataFile();
    // Both damaged lines vanish with the write. The rest keeps its order, and the counts go from 7
    // and 2 to 8 and 3.
    EXPECT_EQ(file, "[main]\nvibrace=0\nzvuky=0\n[achievementy]\nplaz=1\ntvojeVrazdy=8\nnoveVrazdy=3\n");
}

// Lines of at most 198 bytes are read, as inih read them in earlier builds;
// the rest of a longer one would be read there as a line of its own.
TEST(SettingsFile, LinesTooLongToReadWholeSetNothingAndStayAsTheyWere) {
    struct Case {
        std::string line;
        int jazyk;  // as read, the phone's language (English) by default
    };
    // In the first case "note=" and 194 letters make 199 bytes, so a reader that cut the line
    // there would find jazyk=1 as the next line. The second is 7 + 192 = 199 bytes, one too many,
    // while the last is 7 + 191 = 198 and fits.
    const Case cases[] = {
        {"note=" + std::string(194, 'x') + "jazyk=1", 0},
        {"jazyk=1" + std::string(192, ' '), 0},
        {"jazyk=1 ;" + std::string(300, 'c'), 0},
        {"[main]" + std::string(200, ' ') + "[achievementy]", 0},
        {"jazyk=1" + std::string(191, ' '), 1},  // just fits: read whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 12) + "... of " + std::to_string(c.line.size()) + " bytes");
        auto dir = testing_support::freshDir("data");
        testing_support::writeDataFile(dir, "[main]\n" + c.line + "\nzvuky=0\n");
        // The second start reads what the first one wrote. The long line must survive being
        // written back, and vibrace is replaced where it stands instead of being added twice.
        for (int start = 0; start < 2; ++start) {  // as found, then after the game has written it
            HeadlessGame g(GameOptions().in(dir));
            g.run("step");
            EXPECT_EQ(g.state().jazyk, c.jazyk);
            EXPECT_EQ(g.state().zvuky, 0);
            g.game().settings.writeSetting("vibrace", 0);
            EXPECT_EQ(g.dataFile(), "[main]\n" + c.line + "\nzvuky=0\nvibrace=0\n");
        }
    }
}

// What the reader takes from a file that a person or another program wrote,
// and what it skips: for each line it reads, what inih read in earlier builds.
TEST(SettingsFile, TheReaderTakesEveryWellFormedKeyAndSkipsTheRest) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;  // section.key=value lines, sorted
    };
    // Some outcomes are easy to misjudge. Within a value a semicolon starts a comment after a
    // space, while a;b stays whole. An indented header is no header, and the indented key after it
    // is skipped, so jazyk lands in the section with the empty name. Of a section name of 60
    // letters the first 49 remain.
    const std::vector<Case> cases = {
        {"plain", "[main]\nzvuky=0\njazyk=1\n", "main.jazyk=1\nmain.zvuky=0\n"},
        {"Windows line ends", "[main]\r\nzvuky=0\r\n", "main.zvuky=0\n"},
        {"byte order mark", "\xEF\xBB\xBF[main]\nzvuky=0\n", "main.zvuky=0\n"},
        {"a byte order mark later is part of the key", "zvuky=0\n\xEF\xBB\xBFjazyk=1\n",
         ".zvuky=0\n.\xEF\xBB\xBFjazyk=1\n"},
        {"spaces around keys and values", "[main]  \nzvuky  =  0  \n", "main.zvuky=0\n"},
        {"spaces inside a header are part of its name", "[ main ]\nzvuky=0\n", " main .zvuky=0\n"},
        {"indented lines", "  [main]\n\tzvuky=0\njazyk=1\n", ".jazyk=1\n"},
        {"colon as separator", "[main]\nzvuky: 0\nnote:a=b\n", "main.note=a=b\nmain.zvuky=0\n"},
        {"comment lines", "; settings\n# more\n[main]\n;zvuky=1\nzvuky=0\n", "main.zvuky=0\n"},
        {"comment after a value", "[main]\nzvuky=0 ; off\njazyk=a;b\n", "main.jazyk=a;b\nmain.zvuky=0\n"},
        {"comment before the separator or the bracket", "[main]\nzvuky ;=1\n[achievementy ;]\nplaz=1\n",
         "main.plaz=1\n"},
        {"empty value", "[main]\nzvuky=\n", "main.zvuky=\n"},
        {"key before any section", "zvuky=0\n[main]\njazyk=1\n", ".zvuky=0\nmain.jazyk=1\n"},
        {"a later value wins", "[main]\nzvuky=0\nzvuky=1\n", "main.zvuky=1\n"},
        {"a section given twice", "[main]\nzvuky=0\n[achievementy]\nplaz=1\n[main]\njazyk=1\n",
         "achievementy.plaz=1\nmain.jazyk=1\nmain.zvuky=0\n"},
        {"a long section name is cut", "[" + std::string(60, 's') + "]\nplaz=1\n", std::string(49, 's') + ".plaz=1\n"},
        // A header without its bracket leaves the section as it was; an empty
        // name before '=' is a key.
        {"damaged lines", "[main\nzvuky=0\ngarbage\n=5\n[achievementy]\nplaz=1",
         ".=5\n.zvuky=0\nachievementy.plaz=1\n"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        std::string read;
        for (const auto& [name, value] : platform::IniDocument::parse(c.text).values())
            read += name.first + "." + name.second + "=" + value + "\n";
        EXPECT_EQ(read, c.expected) << c.what;
    }
}
