// A damaged working database is moved aside at the next start and the store
// begins again from the skeleton; a sound one, or one that merely cannot be
// opened for another reason, is never touched.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "StoreTestSupport.h"
#include "tests/store/DamageFile.h"

using namespace storetest;

namespace {

int countNotices(const std::string& path) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    return db.execAndGet("select count(*) from notice").getInt();
}

// A working database holding rows (enough pages for damage in its middle),
// checkpointed and closed.
void fillDatabase(const std::string& path) {
    DBInterface store(skeletonPath(), path, 1);
    for (int i = 1; i <= 400; ++i) {
        Notice n;
        n.notice_seq = i;
        n.title = std::string(200, 'n');
        store.putNotice(n);
    }
}

TEST(DamagedDatabase, IsMovedAsideAndTheSkeletonTakesItsPlace) {
    for (const damage::Case& c : damage::cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("wrenny.sqlite");
        fillDatabase(path);
        c.apply(path);

        DBInterface store(skeletonPath(), path, 1);
        EXPECT_TRUE(store.isCreate());
        const std::string aside = store.damagedCopy();
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(aside.rfind(path + ".damaged-", 0), 0u) << aside;
        EXPECT_TRUE(std::filesystem::exists(aside));
        // A working store on the fresh skeleton.
        EXPECT_TRUE(store.getNoticeList().empty());
        Notice n;
        n.notice_seq = 1;
        EXPECT_TRUE(store.putNotice(n));
        EXPECT_EQ(countNotices(path), 1);
    }
}

TEST(DamagedDatabase, OnlyTheNewestMovedAsideCopyIsKept) {
    TempDir dir;
    const std::string path = dir.file("wrenny.sqlite");
    std::ofstream(path + ".damaged-20200101-000000") << "an older copy";
    fillDatabase(path);
    damage::cases().front().apply(path);
    std::string aside;
    {
        DBInterface store(skeletonPath(), path, 1);
        aside = store.damagedCopy();
    }
    int copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("wrenny.sqlite.damaged-", 0) == 0 && name.find("-wal") == std::string::npos) ++copies;
    }
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(std::filesystem::exists(aside));
}

TEST(DamagedDatabase, SoundOrUnopenableFilesAreLeftAlone) {
    TempDir dir;
    const std::string path = dir.file("wrenny.sqlite");
    fillDatabase(path);
    {
        DBInterface store(skeletonPath(), path, 1);
        EXPECT_FALSE(store.isCreate());
        EXPECT_EQ(store.damagedCopy(), "");
    }
    EXPECT_EQ(countNotices(path), 400);

    // A file the process may not open is not damage: the start fails and the
    // data stays where it is (a root user may open anything, so skip then).
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        EXPECT_THROW(DBInterface(skeletonPath(), path, 1), SQLite::Exception);
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        EXPECT_EQ(countNotices(path), 400);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos);
    }
}

// Damage that comes about while the store is open (its log and shared-memory
// files beside it) is found at the next start and handled the same way.
TEST(DamagedDatabase, DamageFoundWhileOpenIsRebuiltAtTheNextStart) {
    TempDir dir;
    const std::string path = dir.file("wrenny.sqlite");
    fillDatabase(path);
    {
        DBInterface store(skeletonPath(), path, 1);
        MessageChat chat;
        ASSERT_TRUE(store.putChat(chat));
        damage::garbageInTheMiddle(path);
        try {
            store.putChat(chat);  // may or may not run into the damaged pages
        } catch (const SQLite::Exception&) {
        }
    }
    DBInterface again(skeletonPath(), path, 1);
    EXPECT_TRUE(again.isCreate());
    EXPECT_FALSE(again.damagedCopy().empty());
    EXPECT_TRUE(again.getNoticeList().empty());
}

}  // namespace

namespace {

// An index that disagrees with its table passes quick_check; the write that
// runs into it notes the damage, and the next start rebuilds.
TEST(DamagedDatabase, DamageAnOperationRunsIntoIsRebuiltAtTheNextStart) {
    TempDir dir;
    const std::string path = dir.file("wrenny.sqlite");
    Customer child;
    child.customer_no = 7;
    child.teacher_no = 3;
    child.name = "first";
    { DBInterface store(skeletonPath(), path, 1); ASSERT_TRUE(store.putCustomerList({child})); }
    {
        SQLite::Database peer(path, SQLite::OPEN_READWRITE);
        peer.exec("PRAGMA writable_schema=ON");
        peer.exec("update sqlite_schema set sql = 'CREATE INDEX customer_teacher ON customer (name)' "
                  "where name = 'customer_teacher'");
    }
    {
        DBInterface store(skeletonPath(), path, 1);
        EXPECT_EQ(store.damagedCopy(), "");  // quick_check finds nothing
        child.teacher_no = 4;
        child.name = "second";
        EXPECT_FALSE(store.putCustomerList({child}));  // the index entry to replace is not there
    }
    DBInterface again(skeletonPath(), path, 1);
    EXPECT_TRUE(again.isCreate());
    EXPECT_FALSE(again.damagedCopy().empty());
    EXPECT_TRUE(again.getCustomerList(MEMBER_TEACHER, 3).empty());
    EXPECT_FALSE(std::filesystem::exists(path + ".damage-found"));
}

}  // namespace
