// The contract the three cleaners share: a search and a deletion report their progress only
// through the work's progress sink, on one total that the last report reaches, with the text of
// each part the search starts; the report counts what was found, deleted and left.
#include "Backup_Registry.h"
#include "dc_test_support.h"
#include "ic_test_support.h"
#include "rc_test_support.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using namespace zqtest;

// A cleaner on scratch places with something to find and delete.
struct Cleaner {
    // Keeps the scratch world alive for as long as the cleaner is held: Engine points into it, so
    // Engine must not be used once the last copy of World is gone.
    std::shared_ptr<void> World;  // what the engine's places point into
    TCleanerEngine* Engine = nullptr;
};

// Three files to find: one .tmp in each of two search types' folders, each type matching *.tmp,
// and a .bak under the drive root.
Cleaner drive_cleaner() {
    struct World {
        TempDir dir;
        TDriveCleaner dc;
    };
    auto w = std::make_shared<World>();
    touch(w->dir / L"one\\a.tmp");
    touch(w->dir / L"two\\b.tmp");
    touch(w->dir / L"drive\\c.bak");
    TDriveCleanerPlaces& p = w->dc.Places;
    p.UndeleteFolder = w->dir / L"no engine";
    p.LocalAppData = w->dir / L"Users\\Bob\\AppData\\Local\\";
    make_dirs(p.LocalAppData);
    w->dc.Options.InUseCheckMode = 2;
    w->dc.Options.DontUseUndeleterDLL = true;
    // Each type is handed its own folder, so a.tmp and b.tmp are found by different types.
    w->dc.SearchTypes = {DcFixture::type(3, 1, {w->dir / L"one"}, {L"*.tmp"}),
                         DcFixture::type(4, 2, {w->dir / L"two"}, {L"*.tmp"})};
    w->dc.DriveRoots = {w->dir / L"drive\\"};
    return {w, &w->dc};
}

// One App Paths key whose default value names a missing file; every category is enabled, and
// backups go under the scratch folder so the deletion can write its backup there.
Cleaner registry_cleaner() {
    struct World {
        RcWorld rc;
    };
    auto w = std::make_shared<World>();
    const std::wstring appPaths = w->rc.M(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths");
    w->rc.put(appPaths + L"\\gone.exe", L"", w->rc.gone(L"gone.exe"));
    w->rc.rc.Categories = w->rc.all();
    w->rc.rc.BackupsFolder = w->rc.dir / L"Backups";
    return {w, &w->rc.rc};
}

Cleaner internet_cleaner() {
    struct World {
        ictest::ScratchProfile profile;
        // Declared after profile, so profile is already constructed when engine_for reads it;
        // swapping the two members would pass an unbuilt profile.
        std::unique_ptr<TInternetCleaner> ic = ictest::engine_for(profile);
    };
    auto w = std::make_shared<World>();
    // Wants every box of the search plan, so each of its steps runs.
    for (const TIC_SearchStep& s : TInternetCleaner::SearchPlan()) w->ic->Wanted.push_back(s.Box);
    return {w, w->ic.get()};
}

struct Case {
    const char* Name;
    Cleaner (*Make)();
};

} // namespace

TEST(CleanerEngines, ProgressComesThroughTheSinkOnOneTotal) {
    const Case cases[] = {{"drive", drive_cleaner}, {"registry", registry_cleaner}, {"internet", internet_cleaner}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Cleaner cleaner = c.Make();
        TCleanerEngine& engine = *cleaner.Engine;
        WorkContext work = WorkContext::Unattended();
        std::vector<WorkProgress> reports;
        work.SetProgressSink([&](const WorkProgress& p) { reports.push_back(p); });

        // Takes the total from the first report; every later report must carry that same total,
        // with Done never falling and never above it, and the last at it. For a total of 5, Done
        // of 1, 3, 5 passes, while 1, 3, 4 fails at the end.
        const auto checkRun = [&](bool namesParts) {
            ASSERT_FALSE(reports.empty());
            const uint64_t total = reports.front().Total;
            ASSERT_GT(total, 0u);
            uint64_t last = 0;
            for (const WorkProgress& p : reports) {
                EXPECT_EQ(p.Total, total);
                EXPECT_GE(p.Done, last);
                EXPECT_LE(p.Done, total);
                last = p.Done;
            }
            EXPECT_EQ(reports.back().Done, total);
            if (namesParts) {
                EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](const auto& p) { return !p.Item.empty(); }));
            }
        };

        // A search of fewer than two steps fails the test here.
        ASSERT_GE(engine.SearchSteps(), 2);
        engine.Search(work);
        checkRun(true);
        const TCleanerReport found = engine.Report();
        EXPECT_GT(found.Found, 0u);
        EXPECT_EQ(found.Deleted, 0u);

        // Cleared so that the deletion's reports are checked on a total of their own.
        reports.clear();
        engine.Delete(work);
        checkRun(false);
        const TCleanerReport deleted = engine.Report();
        EXPECT_GT(deleted.Deleted, 0u);
        EXPECT_LE(deleted.Deleted + deleted.Failed, found.Found);
    }
}
