// Runs into one output exclude each other: while one holds the output's lock a second is
// refused, or waits with --wait. With the lock held, a run clears what killed runs left
// beside its output, and keeps what only looks alike and whatever is the user's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "CapturedLog.h"
#include "TestUtil.h"
#include "output/Leftovers.h"
#include "output/OutputLock.h"
#include "writer/MapWriter.h"
#include "writer/RadarColWriter.h"
#include "writer/WorldGen.h"

namespace {

namespace fs = std::filesystem;

// Every file under a folder with its bytes, and every empty folder with a trailing "/".
using Tree = std::map<std::string, std::string>;

Tree TreeOf(const std::string& root) {
    Tree tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string relative = it->path().string().substr(root.size() + 1);
        if (it->is_directory() && fs::is_empty(it->path())) {
            tree[relative + "/"] = "";
        } else if (!it->is_directory()) {
            tree[relative] = ReadText(it->path().string());
        }
    }
    return tree;
}

void Plant(const std::string& root, const Tree& tree) {
    for (const auto& [name, bytes] : tree) {
        const fs::path path = root + "/" + name;
        fs::create_directories(name.back() == '/' ? path : path.parent_path());
        if (name.back() != '/') {
            std::ofstream(path) << bytes;
        }
    }
}

std::string Replaced(std::string text, const std::string& word, const std::string& by) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
        text.replace(at, word.size(), by);
        at += by.size();
    }
    return text;
}

// A map of Varnel's as a record lists it, in the folder `folder` ("map/"), with `more`.
Tree VarnelMap(const std::string& folder, const std::string& tile, const Tree& more = {}) {
    Tree tree = {{folder + "map.json", "{\"generator\": \"varnel\"}"},
                 {folder + "tiles/0/0/0.png", tile},
                 {folder + "varnel-files.txt",
                  "map.json\ntiles\ntiles/0\ntiles/0/0\n"
                  "tiles/0/0/0.png\n"}};
    tree.insert(more.begin(), more.end());
    return tree;
}

struct LeftoverCase {
    const char* what;
    const char* output;  // as named in the folder DIR
    Tree before, after;
    const char* told;  // in the log, DIR standing for the folder; empty: nothing logged
};

std::vector<LeftoverCase> LeftoverCases() {
    const Tree lookAlike = {{".out.png.varnel-shares/part", "a share"},
                            {".out.pngX.abcdef", "another output's"},
                            {".out.png.abcdefg", "seven letters"},
                            {".out.png.abcde", "five letters"},
                            {".out.png.ab-def", "not mkstemp's letters"},
                            {".out.png.lock", ""},
                            {"out.png.abcdef", "not hidden"},
                            {"out.png", "the image"}};
    Tree files = lookAlike;
    files[".out.png.Ab12Cd"] = "half an image";
    files[".out.png.zz9ZZ9/out-facet2.png"] = "FACET all's temporary folder";
    const Tree map = VarnelMap("map/", "new tile", {{"map/notes.txt", "the user's, now"}});
    const std::string old = ".map.old.Xy34Zw/";
    Tree userOld = map, userAfter = map;
    for (const auto& [name, bytes] : VarnelMap(old, "old tile")) {
        userOld[name] = bytes;
    }
    Tree takenOld = userOld, takenAfter = map;
    for (const auto& [name, bytes] : Tree{{"readme.txt", "the user's"},
                                          {"tiles/mine.png", "the user's tile"},
                                          {"extras/a/b.txt", "the user's folder"}}) {
        userOld[old + name] = bytes;
        userAfter["map/" + name] = bytes;
    }
    takenOld[old + "notes.txt"] = takenAfter[old + "notes.txt"] = "the user's, before";
    Tree missing = VarnelMap(".map.old.Xy34Zw/", "old tile", {{".map.old.Xy34Zw/a.txt", "mine"}});
    missing[".map.Qw12Er/map.json"] = "the new map, not yet in place";
    Tree otherOutputs = {{"map/map.json", "map"},
                         {"map.old/map.json", "another map"},
                         {".map.old.Xy34Zw/map.json", "map.old's or map's"}};
    Tree otherAfter = otherOutputs;
    otherOutputs[".map.old.Ab12Cd"] = "a temporary file of map.old";
    return {
        {"temporary files and folders go, names alike stay", "out.png", files, lookAlike,
         "Removed DIR/.out.png.Ab12Cd, left by a run of Varnel that was killed\n"
         "Removed DIR/.out.png.zz9ZZ9, left by a run of Varnel that was killed\n"},
        {"an earlier map of Varnel's only goes", "map/",
         VarnelMap(".map.old.Xy34Zw/", "old tile", map), map,
         "Removed the earlier map DIR/.map.old.Xy34Zw, left by a run of Varnel that was killed"},
        {"the user's files of an earlier map go into the map", "map/", userOld, userAfter,
         "what it held that Varnel had not written is now in DIR/map"},
        {"a file whose name the map holds stays in the earlier map", "map/", takenOld, takenAfter,
         "they are kept where they are: notes.txt"},
        {"a map moved aside is put back where it is missing",
         "map/",
         missing,
         {{"map/map.json", "{\"generator\": \"varnel\"}"},
          {"map/tiles/0/0/0.png", "old tile"},
          {"map/varnel-files.txt", "map.json\ntiles\ntiles/0\ntiles/0/0\ntiles/0/0/0.png\n"},
          {"map/a.txt", "mine"}},
         "Put back the map DIR/map, which a run of Varnel that was killed had moved aside to "
         "DIR/.map.old.Xy34Zw"},
        {"beside an output map.old, its temporaries are not taken for map's", "map/", otherAfter,
         otherAfter, ""},
        {"beside a map, folders that may be its earlier maps stay", "map.old/", otherOutputs,
         otherAfter, "Removed DIR/.map.old.Ab12Cd"},
    };
}

// Each kind of leftover, found beside the output, is cleared as a run holding the lock
// clears it; names that only look alike and the user's files stay.
TEST(Leftovers, AreClearedAndTheUsersFilesKept) {
    for (const LeftoverCase& c : LeftoverCases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        CapturedLog log;
        Plant(dir.path, c.before);
        RemoveLeftovers(PlaceOfOutput(dir / c.output));
        EXPECT_EQ(TreeOf(dir.path), c.after);
        if (*c.told) {
            EXPECT_NE(log.Text().find(Replaced(c.told, "DIR", dir.path)), std::string::npos)
                << log.Text();
        } else {
            EXPECT_EQ(log.Text(), "");
        }
    }
}

// Facet 4 (181 x 181 blocks) with a few blocks of land and its radar colours: a radar map
// of a small area, or of the whole facet with FACET all, is drawn in a moment.
class LockedRuns : public testing::Test {
protected:
    void SetUp() override {
        writer::MapWriter map(181, 181);
        map.FillBlock(100, 100, 5, 0);
        map.Write(dir / "map4.mul", dir / "statics4.mul", dir / "staidx4.mul");
        writer::RadarColWriter colors;
        colors.SetLand(5, 0x7C00);
        colors.Write(dir / "radarcol.mul");
        std::ofstream(dir / "config.xml")
            << "<CONFIG><UO><MINX>800</MINX><MINY>800</MINY><MAXX>823</MAXX><MAXY>807</MAXY>"
            << "<MULPATH>.</MULPATH><STYLE>radar</STYLE><FACET>4</FACET><DETAIL>3</DETAIL>"
            << "</UO></CONFIG>";
    }

    // Runs Varnel with `flags`; its standard error goes to `log` in the folder.
    int Run(const std::string& flags, std::string* out = nullptr,
            const std::string& log = "err.txt") {
        return RunIn(dir.path, std::string(VARNEL_EXE) + " " + flags + " 2>" + log, out);
    }
    std::string Log(const std::string& log = "err.txt") const { return ReadText(dir / log); }

    // The hidden names in the folder (and in www/).
    std::vector<std::string> Hidden() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path)) {
            if (entry.path().filename().string()[0] == '.') {
                names.push_back(entry.path().string().substr(dir.path.size() + 1));
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
};

// A lock held as a run holds it: the file locked, the process number in it. A run lets go
// by removing the file, then closing it.
class HeldLock {
public:
    explicit HeldLock(const std::string& file) : path(file) {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << path;
        const std::string process = std::to_string(getpid()) + "\n";
        EXPECT_EQ(write(fd, process.data(), process.size()), static_cast<ssize_t>(process.size()));
    }
    ~HeldLock() { Release(); }
    void Unlink() { unlink(path.c_str()); }
    void Close() {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    void Release() {
        if (fd >= 0) {
            Unlink();
        }
        Close();
    }

private:
    std::string path;
    int fd = -1;
};

// Waits until the file holds `text`; false after 60 seconds.
bool Appears(const std::string& file, const std::string& text) {
    for (int i = 0; i < 3000; ++i) {
        if (ReadText(file).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

struct LockCase {
    const char* flags;
    const char* lock;     // the lock file held, beside the output
    const char* shown;    // the output the error names, in the folder
    const char* written;  // what the run writes
};

// While another run holds the output, a run is refused before it draws: an error naming the
// output and the other run, exit 1, nothing written and the other's lock left alone. With
// --wait it says so in a line and waits, also when the other's successor takes the lock
// first, and runs once the lock is free; the lock file is gone after it.
TEST_F(LockedRuns, ASecondRunIsRefusedOrWaits) {
    fs::create_directory(dir / "www");
    fs::create_symlink("www/linked", dir / "link");
    const LockCase cases[] = {
        {"--output out.bmp", ".out.bmp.lock", "out.bmp", "out.bmp"},
        {"--output out.png", ".out.png.lock", "out.png", "out.png"},
        {"--output map/", ".map.lock", "map/", "map/map.json"},
        {"--output link/", "www/.linked.lock", "link/", "www/linked/map.json"},
        {"--output all.png --facet all", ".all.png.lock", "all.png", "all-facet4.png"},
        {"--output all.png --facet all", ".all-facet4.png.lock", "all-facet4.png",
         "all-facet4.png"},
        {"--output all/ --facet all", ".all.lock", "all/", "all/facet4/map.json"},
    };
    const std::string process = " (process " + std::to_string(getpid()) + ")";
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.flags);
        const std::string shown = dir / c.shown;
        auto lock = std::make_unique<HeldLock>(dir / c.lock);
        std::string out;
        EXPECT_EQ(Run(c.flags, &out), 1);
        EXPECT_NE(Log().find("The output " + shown + " is being written by another run of Varnel" +
                             process + "; run again when it has finished, or with --wait"),
                  std::string::npos)
            << Log();
        EXPECT_EQ(out.find("Bitmap Size"), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(dir / c.written));
        EXPECT_TRUE(fs::exists(dir / c.lock));

        const std::string waitFlags = c.flags + std::string(" --wait");
        auto waiting =
            std::async(std::launch::async, [&] { return Run(waitFlags, nullptr, "wait.txt"); });
        ASSERT_TRUE(Appears(dir / "wait.txt", "Waiting for another run of Varnel" + process +
                                                  " to finish writing " + shown))
            << Log("wait.txt");
        // The lock passes to another run before the waiting one wakes: it must see that
        // the file it locked is no longer the lock, and wait for the new one.
        lock->Unlink();
        HeldLock next(dir / c.lock);
        lock->Close();
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
        EXPECT_FALSE(fs::exists(dir / c.written));
        next.Release();
        EXPECT_EQ(waiting.get(), 0) << Log("wait.txt");
        EXPECT_TRUE(fs::exists(dir / c.written));
        EXPECT_EQ(Hidden(), std::vector<std::string>()) << "no lock or temporary left";
        for (const char* written :
             {"out.bmp", "out.png", "map", "www/linked", "all-facet4.png", "all", "wait.txt"}) {
            fs::remove_all(dir / written);
        }
    }
}

struct CleanupCase {
    const char* flags;
    int status;
    std::vector<std::string> gone, kept;  // hidden names planted beside the output
};

// A run, once it holds the lock, removes the temporaries killed runs left for its outputs,
// also when it then fails; what only looks alike stays; the lock file goes.
TEST_F(LockedRuns, ARunRemovesTheTemporariesOfItsOutputs) {
    const std::vector<std::string> keptMap = {".map.abcdefg", ".map.varnel-shares", ".mapX.abcdef"};
    const CleanupCase cases[] = {
        {"--output out.bmp", 0, {".out.bmp.Ab12Cd", ".out.bmp.Cd34Ef/"}, {".out.bmp.abc"}},
        {"--output map/", 0, {".map.Ab12Cd/", ".map.Cd34Ef"}, keptMap},
        {"--output all.png --facet all",
         0,
         {".all.png.Ab12Cd/", ".all-facet4.png.Cd34Ef"},
         {".all-facet3.png.Cd34Ef", ".all.png.old"}},
        {"--output all/ --facet all", 0, {".all.Ab12Cd/"}, {".all.Ab12Cd.old"}},
        {"--output mine/", 1, {".mine.Ab12Cd/"}, {".mine.Ab12Cd7"}},
    };
    Plant(dir.path, {{"mine/notes.txt", "not a map"}});
    for (const CleanupCase& c : cases) {
        SCOPED_TRACE(c.flags);
        Tree planted;
        for (const std::string& name : c.gone) {
            planted[name.back() == '/' ? name + "half" : name] = "half";
        }
        for (const std::string& name : c.kept) {
            planted[name] = "kept";
        }
        Plant(dir.path, planted);
        EXPECT_EQ(Run(c.flags), c.status) << Log();
        for (const std::string& name : c.gone) {
            EXPECT_FALSE(fs::exists(dir / name)) << name;
            const std::string shown = dir / name.substr(0, name.find('/'));
            EXPECT_NE(Log().find("Removed " + shown + ", left by a run of Varnel that was killed"),
                      std::string::npos)
                << Log();
        }
        std::vector<std::string> kept = c.kept;
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(Hidden(), kept) << "no lock or temporary left";
        for (const std::string& name : c.kept) {
            fs::remove(dir / name);
        }
    }
}

// Whether a temporary of `name` (".NAME." and more, not the lock) is in the folder.
bool TemporaryIn(const std::string& folder, const std::string& name) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string entryName = entry.path().filename().string();
        if (entryName.rfind("." + name + ".", 0) == 0 && entryName != "." + name + ".lock") {
            return true;
        }
    }
    return false;
}

// Ctrl-C while drawing: the run cleans up as ever, its lock file with the rest, and ends as
// killed by the signal.
TEST(LockedRunInterrupted, CtrlCRemovesTheLockFile) {
    TempDir dir;
    writer::WorldOptions world;
    fs::create_directory(dir / "world");
    world.outDir = dir / "world";
    world.blocksWide = world.blocksHigh = 24;
    writer::GenerateWorld(world);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (chdir(dir.path.c_str()) != 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) {
            _exit(127);
        }
        execl(VARNEL_EXE, VARNEL_EXE, "--mulpath", "world", "--area", "0", "0", "191", "191",
              "--detail", "0", "--threads", "1", "--output", "out.bmp", nullptr);
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // The temporary image is made once the run's signal handlers are in place.
    int status = 0;
    bool ended = false;
    while (!TemporaryIn(dir.path, "out.bmp") && !ended) {
        ended = waitpid(child, &status, WNOHANG) == child;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_FALSE(ended) << "the run ended before it could be interrupted";
    kill(child, SIGSTOP);  // it cannot finish before the signal comes
    EXPECT_EQ(ReadText(dir / ".out.bmp.lock"), std::to_string(child) + "\n");
    kill(child, SIGINT);
    kill(child, SIGCONT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

}  // namespace
