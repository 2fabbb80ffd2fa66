// Benchmark, not a test: the engine deletes N history rows with their visits from a copy of
// the real places.sqlite (prepared statements, one bound key per row, one transaction)
// against its floor: one bare "DELETE ... WHERE id IN (...)" transaction per table over the
// same rows of a second copy. Each round starts from fresh copies of one filled database;
// rounds alternate which side runs first, and the best of each side is compared (goal: a
// ratio of at most 2). A second floor is the least the engine's safe form must do besides:
// the database copied into a folder of its own, the bare deletion there, its integrity
// check and the copy put back.
// bench_internetcleaner [rows=20000] [rounds=5]
#include "../ic_test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace ictest;

namespace {

bool fill(const std::wstring& db, int rows, int64_t& firstId) {
    zq::sqlite::Database d(api());
    if (!d.Open(db) || !d.Begin()) return false;
    auto place = d.Prepare("INSERT INTO moz_places (url, title, rev_host, guid, url_hash) VALUES (?1, ?1, ?2, ?3, ?4)");
    auto visit = d.Prepare("INSERT INTO moz_historyvisits (place_id, visit_date, visit_type) "
                           "VALUES (last_insert_rowid(), ?1, 1)");
    auto first = d.Prepare("SELECT COALESCE(MAX(id), 0) + 1 FROM moz_places");
    if (!place || !visit || !first || first.Step() != zq::sqlite::StepResult::Row) return false;
    firstId = first.Int64(0);
    for (int i = 0; i < rows; ++i) {
        place.Reset();
        visit.Reset();
        const std::wstring url = L"https://bench" + std::to_wstring(i) + L".example/page";
        if (!place.BindText(1, url) || !place.BindText(2, L"elpmaxe.hcneb.") ||
            !place.BindText(3, L"bench" + std::to_wstring(i)) || !place.BindInt64(4, 1000000 + i) ||
            place.Step() != zq::sqlite::StepResult::Done)
            return false;
        if (!visit.BindInt64(1, 1700000000000000LL + i) || visit.Step() != zq::sqlite::StepResult::Done) return false;
    }
    // Firefox keeps the planner's statistics of its database current itself; the rows
    // added here get theirs as well, or every lookup of a visit by place would scan.
    return d.Commit() && d.Execute("ANALYZE");
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::printf("floor: one DELETE ... WHERE id IN (...) per table over the same rows, in one transaction\n");
    std::printf("floor of the safe form: the same on a copy, checked and copied back\n");
    ScratchProfile p;
    const std::wstring a = p.firefox() + L"\\places.sqlite";
    const std::wstring b = p.firefox() + L"\\places-bare.sqlite";
    const std::wstring c = p.firefox() + L"\\places-safe.sqlite";
    const std::wstring work = p.firefox() + L"\\work.sqlite";
    const std::wstring filled = p.firefox() + L"\\places-filled.sqlite";
    if (!::CopyFileW(a.c_str(), filled.c_str(), FALSE)) return 2;
    int64_t firstId = 0;
    if (!fill(filled, rows, firstId)) {
        std::printf("could not fill the database\n");
        return 2;
    }

    // The bare form: the same rows in one statement per table.
    std::string ids;
    for (int i = 0; i < rows; ++i) {
        if (i) ids.push_back(',');
        ids.append(std::to_string(firstId + i));
    }
    const std::string visits = "DELETE FROM moz_historyvisits WHERE place_id IN (" + ids + ")";
    const std::string places = "DELETE FROM moz_places WHERE id IN (" + ids + ")";

    double engineBest = 1e9, bareBest = 1e9, safeBest = 1e9;
    bool allDeleted = true, allBare = true, intact = true;
    int deleted = 0;
    for (int round = 0; round < rounds; ++round) {
        if (!::CopyFileW(filled.c_str(), a.c_str(), FALSE) || !::CopyFileW(filled.c_str(), b.c_str(), FALSE) ||
            !::CopyFileW(filled.c_str(), c.c_str(), FALSE))
            return 2;
        const auto runEngine = [&] {
            // One item per row, as the engine's searches would give them.
            TInternetCleaner engine(p.places());
            engine.ProcessRunning = [](const std::wstring&) { return false; };
            for (int i = 0; i < rows; ++i) {
                TTreeData_IC& n = engine.Items.emplace_back();
                n.Browser = IC_BROWSER_FIREFOX;
                n.Kind = IC_KIND_HISTORY;
                n.RowKey = firstId + i;
                n.DatabaseKey = std::to_wstring(n.RowKey);
                n.DatabasePath = a;
                n.Root = p.firefox();
            }
            auto work = quiet();
            const auto t = std::chrono::steady_clock::now();
            deleted = engine.DeleteRowsByKey(IC_BROWSER_FIREFOX, IC_KIND_HISTORY, 0,
                                             {"DELETE FROM moz_historyvisits WHERE place_id = ?1",
                                              "DELETE FROM moz_places WHERE id = ?1"},
                                             work);
            engineBest = std::min(engineBest, seconds_since(t));
            allDeleted = allDeleted && deleted == rows;
        };
        const auto runBare = [&] {
            zq::sqlite::Database d(api());
            const auto t = std::chrono::steady_clock::now();
            const bool bare = d.Open(b) && d.Begin() && d.Execute(visits.c_str()) && d.Execute(places.c_str()) && d.Commit();
            bareBest = std::min(bareBest, seconds_since(t));
            d.Close();
            allBare = allBare && bare;
        };
        const auto runSafe = [&] {
            const auto t = std::chrono::steady_clock::now();
            bool done = ::CopyFileW(c.c_str(), work.c_str(), FALSE) != 0;
            {
                zq::sqlite::Database d(api());
                done = done && d.Open(work) && d.Begin() && d.Execute(visits.c_str()) && d.Execute(places.c_str()) &&
                       d.Commit();
            }
            done = done && integrity(work) == L"ok" && ::CopyFileW(work.c_str(), c.c_str(), FALSE);
            safeBest = std::min(safeBest, seconds_since(t));
            allBare = allBare && done;
        };
        if (round % 2 == 0) {
            runEngine();
            runBare();
            runSafe();
        } else {
            runSafe();
            runBare();
            runEngine();
        }
        intact = intact && integrity(a) == L"ok" && integrity(b) == L"ok";
    }

    std::printf("rows %d: engine %.3f s (%d deleted), floor %.3f s%s; integrity %s; best of %d rounds\n", rows,
                engineBest, deleted, bareBest, allBare ? "" : " (failed)", intact ? "ok" : "FAILED", rounds);
    std::printf("floor of the safe form %.3f s: engine against it, ratio %.2f\n", safeBest,
                safeBest > 0 ? engineBest / safeBest : 0.0);
    std::printf("ratio %.2f (goal: at most 2.00)\n", bareBest > 0 ? engineBest / bareBest : 0.0);
    return allDeleted && allBare && intact ? 0 : 1;
}
