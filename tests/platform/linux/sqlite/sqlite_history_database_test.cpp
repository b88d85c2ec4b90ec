/*
 * Exercises the SQLite history store on real files in a temporary folder: writing and reading
 * minutes, rolling them up into hours, a reader beside a writer, and faults. The fixture holds the
 * path and a fake logger, and open() makes a database from both, so a test can close and reopen
 * the same file and count the lines logged. The fault table drives one shared test that makes a
 * good file, spoils it, opens it again and checks what was kept. Some faults need mounts and take
 * another route, or are skipped, depending on whether the tests run as root.
 */
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/linux/sqlite/sqlite_history_database.h"
#include "support/fake_logger.h"
#include "support/temp_folder.h"

namespace kelvora::platform {
namespace {

namespace fs = std::filesystem;
using testing::FakeLogger;

// A file that cannot be opened reads as an empty string, so comparisons built on this also fail,
// or match, as if it were empty.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Goes straight to SQLite, past the history class, to put a file into a state the class would not
// write itself. It returns void because the ASSERT macros need that.
void runSql(const fs::path& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

HistoryRow minute(int64_t time, std::optional<double> cpu, std::optional<double> temperature = std::nullopt) {
    HistoryRow row;
    row.time = time;
    row.cpu = cpu;
    row.cpuTemperature = temperature;
    return row;
}

struct SqliteHistoryDatabaseTest : ::testing::Test {
    testing::TempFolder temp;
    // The two folders above the file do not exist yet; opening for writing has to create them.
    fs::path path = temp.path() / "state" / "kelvora" / "history.sqlite3";
    std::shared_ptr<FakeLogger> log = std::make_shared<FakeLogger>();

    // Uses the path as it stands at the time of the call, so a test may point it elsewhere first.
    std::unique_ptr<HistoryDatabase> open(HistoryAccess access = HistoryAccess::write) {
        return openHistoryDatabase(path, access, log);
    }
};

TEST_F(SqliteHistoryDatabaseTest, KeepsMinutesInOrderWithAbsentFiguresAbsentInAPrivateFile) {
    const auto db = open();
    ASSERT_TRUE(db);
    HistoryRow full = minute(180, 0.5, 61.5);
    full.memory = 0.4;
    full.gpu = 0.1;
    full.gpuTemperature = 48;
    full.power = 12.5;
    full.networkDown = 1000;
    full.networkUp = 20;
    full.diskFree = 5e11;
    ASSERT_TRUE(db->writeMinute(minute(120, 0.25)));
    ASSERT_TRUE(db->writeMinute(full));
    // Written last but the earliest, so the order read back must come from the time and not from
    // insertion. It has no figures at all and still counts as a row.
    ASSERT_TRUE(db->writeMinute(minute(60, std::nullopt)));
    EXPECT_EQ(db->rowsSince(0), (std::vector{minute(60, std::nullopt), minute(120, 0.25), full}));
    // The bound is inclusive: the rows at 120 and 180 are returned.
    EXPECT_EQ(db->rowsSince(120).size(), 2u);

    struct stat file {
    }, folder{};
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    ASSERT_EQ(::stat(path.parent_path().c_str(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(SqliteHistoryDatabaseTest, MinutesOlderThanTheCutoffBecomeHourlyMeansAndOldHoursGo) {
    const auto db = open();
    ASSERT_TRUE(db);
    const int64_t hour = 3600;
    ASSERT_TRUE(db->writeMinute(minute(0, 0.9)));  // an hour that is already too old
    ASSERT_TRUE(db->writeMinute(minute(10 * hour, 0.2, 40)));
    ASSERT_TRUE(db->writeMinute(minute(10 * hour + 60, 0.4)));
    ASSERT_TRUE(db->writeMinute(minute(10 * hour + 120, std::nullopt, 50)));
    ASSERT_TRUE(db->writeMinute(minute(11 * hour, 0.7)));
    // Minutes before hour 11 become one row per hour, and hours before hour 5 are dropped. Absent
    // figures stay out of the mean: 0.2 and 0.4 give 0.3 over two values, not 0.2 over three, and
    // the temperatures 40 and 50 give 45. The minute exactly at the cutoff stays as it is.
    ASSERT_TRUE(db->rollUp(11 * hour, 5 * hour));
    const auto rows = db->rowsSince(0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].time, 10 * hour);
    EXPECT_DOUBLE_EQ(*rows[0].cpu, 0.3);
    EXPECT_DOUBLE_EQ(*rows[0].cpuTemperature, 45);
    EXPECT_FALSE(rows[0].power);
    EXPECT_EQ(rows[1], minute(11 * hour, 0.7));
}

TEST_F(SqliteHistoryDatabaseTest, AReaderSeesWhatTheRunningWriterCommittedAndAMissingFileIsNothing) {
    // A reader must neither create the file nor log its absence, which is an ordinary state before
    // the first write.
    EXPECT_FALSE(open(HistoryAccess::read));
    EXPECT_TRUE(log->lines.empty());
    EXPECT_FALSE(fs::exists(path));
    const auto writer = open();
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->writeMinute(minute(60, 0.3)));
    const auto reader = open(HistoryAccess::read);
    ASSERT_TRUE(reader);
    // Committed after the reader was opened, so the reader must see new commits without being
    // reopened.
    ASSERT_TRUE(writer->writeMinute(minute(120, 0.31)));
    EXPECT_EQ(reader->rowsSince(0).size(), 2u);
    EXPECT_FALSE(reader->writeMinute(minute(180, 0.3)));
}

// Root passes by a folder's mode: a read-only folder is then a read-only mount.
bool makeReadOnly(const fs::path& folder) {
    if (::geteuid() != 0) return ::chmod(folder.c_str(), 0500) == 0;
    // Two calls are needed because the kernel ignores the read-only flag while a bind mount is
    // being made; it takes effect on the remount.
    return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// The faults a kept history meets. Each leaves the file in place (or moved
// aside with the same bytes), says so in one line, and the writer either
// carries on or is not made, which leaves the app with its memory's history.
struct Fault {
    const char* name;
    // Prepares the folder (after a good file with one minute was made); false: not possible here.
    std::function<bool(SqliteHistoryDatabaseTest&)> prepare;
    bool opens;       // the writer is made
    bool movedAside;  // the file is kept under another name and a new one started
    bool writes;      // a minute can still be written
    // Undoes prepare. It also runs when prepare fails, so it must cope with a fault that was only
    // partly set up.
    std::function<void(SqliteHistoryDatabaseTest&)> release = [](SqliteHistoryDatabaseTest&) {};
};

// Keeps a writer or a raw connection alive from a fault's prepare to its release, since the two
// are separate functions with nothing else in common to hold it.
struct HeldOpen {
    static inline std::unique_ptr<HistoryDatabase> writer;
    static inline sqlite3* connection = nullptr;
};

const Fault faults[] = {
    {"corrupt file",
     [](SqliteHistoryDatabaseTest& t) {
         std::ofstream(t.path, std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
         return true;
     },
     true, true, true},
    {"damaged pages",
     [](SqliteHistoryDatabaseTest& t) {
         // The first 4096 bytes, with the SQLite header, survive, so the file still looks like a
         // database and the damage lies further in. A file no longer than that would be left
         // undamaged, so prepare then reports failure.
         std::string bytes = contents(t.path);
         for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = char(i * 7);
         std::ofstream(t.path, std::ios::binary | std::ios::trunc) << bytes;
         return bytes.size() > 4096;
     },
     true, true, true},
    {"read-only folder", [](SqliteHistoryDatabaseTest& t) { return makeReadOnly(t.path.parent_path()); }, false, false,
     false,
     [](SqliteHistoryDatabaseTest& t) {
         // The unmount comes first because chmod fails on a read-only mount. Without this cleanup
         // the next fault could not remove the folder.
         if (::geteuid() == 0) ::umount2(t.path.parent_path().c_str(), MNT_DETACH);
         ::chmod(t.path.parent_path().c_str(), 0700);
     }},
    {"future schema version",
     [](SqliteHistoryDatabaseTest& t) {
         runSql(t.path, "PRAGMA user_version = 7");
         return true;
     },
     false, false, false},
    {"a second writer of this file",
     [](SqliteHistoryDatabaseTest& t) {
         HeldOpen::writer = t.open();
         return HeldOpen::writer != nullptr;
     },
     false, false, false, [](SqliteHistoryDatabaseTest&) { HeldOpen::writer.reset(); }},
    {"another process's lock held for ever",
     [](SqliteHistoryDatabaseTest& t) {
         // The open transaction keeps the exclusive lock until release. The writer is still made
         // in this case, but its writes fail.
         return sqlite3_open(t.path.c_str(), &HeldOpen::connection) == SQLITE_OK &&
                sqlite3_exec(HeldOpen::connection, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
     },
     true, false, false,
     [](SqliteHistoryDatabaseTest&) {
         // Closing the connection rolls back the open transaction and so gives up the lock.
         sqlite3_close_v2(HeldOpen::connection);
         HeldOpen::connection = nullptr;
     }},
};

TEST_F(SqliteHistoryDatabaseTest, FaultsLeaveTheFileAndSayItOnce) {
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // Each fault starts from an empty place and an empty log, so nothing carries over from the
        // one before.
        fs::remove_all(path.parent_path());
        log->lines.clear();
        {
            const auto db = open();
            ASSERT_TRUE(db);
            ASSERT_TRUE(db->writeMinute(minute(60, 0.3)));
        }
        if (!fault.prepare(*this)) {
            fault.release(*this);
            ADD_FAILURE() << "could not prepare the fault";
            continue;
        }
        // Taken after the fault is prepared: the bytes to be preserved are the damaged ones, not
        // those of the good file.
        const std::string before = contents(path);
        {
            const auto db = open();
            EXPECT_EQ(db != nullptr, fault.opens);
            if (db) {
                EXPECT_EQ(db->writeMinute(minute(120, 0.3)), fault.writes);
                EXPECT_EQ(db->writeMinute(minute(180, 0.3)), fault.writes);  // a lasting fault is not said again
            }
        }
        // One line covers the open and both write attempts together, whichever of them met the
        // fault.
        EXPECT_EQ(log->lines.size(), 1u) << (log->lines.empty() ? "" : log->lines.front());
        fault.release(*this);
        if (fault.movedAside) {
            bool kept = false;
            // The end of the moved file's name is not known here, so the folder is searched for
            // the prefix and the bytes are compared.
            for (const auto& entry : fs::directory_iterator(path.parent_path())) {
                if (entry.path().filename().string().starts_with("history.sqlite3.damaged-") &&
                    entry.path().extension() != ".sqlite3-wal" && contents(entry.path()) == before)
                    kept = true;
            }
            EXPECT_TRUE(kept) << "the damaged file is not kept beside the new one";
        } else {
            EXPECT_EQ(contents(path), before) << "the file was changed";
        }
        EXPECT_TRUE(fs::exists(path));
    }
}

// Writes on a full disk fail with one line and resume once there is room.
TEST_F(SqliteHistoryDatabaseTest, AFullDiskFailsWritesOnceAndTheyResumeWithRoom) {
    if (::geteuid() != 0) GTEST_SKIP() << "a small tmpfs needs root";
    path = temp.path() / "small" / "history.sqlite3";
    fs::create_directories(path.parent_path());
    ASSERT_EQ(::mount("tmpfs", path.parent_path().c_str(), "tmpfs", 0, "size=256k,mode=0700"), 0);
    // Declared before the database, so it is destroyed after it and the file is closed by then. It
    // also unmounts when an ASSERT leaves the test early.
    struct Unmount {
        fs::path folder;
        ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
    } unmount{path.parent_path()};
    const auto db = open();
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->writeMinute(minute(0, 0.3)));
    const fs::path filler = path.parent_path() / "filler";
    {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'f');
        while (out.write(block.data(), block.size())) out.flush();
    }
    bool failed = false;
    // The first writes may still fit in space the database already has, so it keeps writing until
    // one fails. The times stay below minute 200, clear of minutes 300 and 301 used afterwards.
    for (int64_t m = 1; m < 200 && !failed; ++m) failed = !db->writeMinute(minute(m * 60, 0.3));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(db->writeMinute(minute(int64_t{300} * 60, 0.3)));
    EXPECT_EQ(log->lines.size(), 1u);
    fs::remove(filler);
    // The same open database must recover by itself once the filler is gone, with the minute from
    // before the fault still in place.
    EXPECT_TRUE(db->writeMinute(minute(int64_t{301} * 60, 0.3)));
    EXPECT_EQ(db->rowsSince(0).front(), minute(0, 0.3));
    EXPECT_TRUE(fs::exists(path));
}

}  // namespace
}  // namespace kelvora::platform
