// Registry backup benchmark: a session saving N values of a scratch key (what a deletion
// job does before each deletion, closing with the final newest-first file) against a bare
// loop writing the same N values into another scratch key, for a small and a large N, and
// the one-call writer that rewrites the whole file per value for the small N.
// Usage: bench_registry_backup [small=1000] [large=10000] [rounds=1]
#include "Backup_Registry.h"
#include "vurn_REG.h"

#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::wstring name_of(int i) { return L"Value" + std::to_wstring(i); }
std::wstring text_of(int i) { return L"C:\\Program Files\\Bench\\tool" + std::to_wstring(i) + L".exe /run"; }

double bare_writes(const std::wstring& key, int count) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) Reg_WriteString(HKEY_CURRENT_USER, key, name_of(i), text_of(i));
    return seconds_since(start);
}

// Seconds for saving every value through a session, or -1 when a save failed.
double session_saves(const std::wstring& key, int count, const std::wstring& folder) {
    const auto start = std::chrono::steady_clock::now();
    TRegistryBackupSession session(folder, L"BENCH", L"BENCH");
    for (int i = 0; i < count; ++i)
        if (!session.SaveValue(HKEY_CURRENT_USER, key, name_of(i))) return -1;
    if (!session.Close()) return -1;
    return seconds_since(start);
}

double file_saves(const std::wstring& key, int count, const std::wstring& folder) {
    const auto start = std::chrono::steady_clock::now();
    const std::wstring file = Backup_NewFileName(folder, L"BENCH");
    for (int i = 0; i < count; ++i)
        if (!Backup_SaveRegistryValue(HKEY_CURRENT_USER, key, name_of(i), file)) return -1;
    return seconds_since(start);
}

struct Figures {
    double session = 1e9, floor = 1e9;
};

Figures measure(int count, int rounds, const zqtest::TempDir& dir) {
    Figures best;
    for (int r = 0; r < rounds; ++r) {
        zqtest::ScratchKey source, floorKey;
        best.floor = std::min(best.floor, bare_writes(floorKey.path(), count));
        bare_writes(source.path(), count);
        const double s = session_saves(source.path(), count, dir / (L"s" + std::to_wstring(count) + L"_" + std::to_wstring(r)));
        if (s < 0) return {-1, best.floor};
        best.session = std::min(best.session, s);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const int small = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int large = argc > 2 ? std::max(small + 1, std::atoi(argv[2])) : 10000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    zqtest::TempDir dir;
    std::printf("floor: a bare loop writing the same values (REG_SZ, one Reg_WriteString each) into a scratch key; "
                "nothing is saved\n");
    const Figures a = measure(small, rounds, dir);
    const Figures b = measure(large, rounds, dir);
    if (a.session < 0 || b.session < 0) {
        std::printf("a save failed\n");
        return 1;
    }
    std::printf("values %d: session %.3f s, floor %.3f s, ratio to floor %.2f (goal <= 2)\n", small, a.session,
                a.floor, a.floor > 0 ? a.session / a.floor : 0.0);
    std::printf("values %d: session %.3f s, floor %.3f s, ratio to floor %.2f (goal <= 2)\n", large, b.session,
                b.floor, b.floor > 0 ? b.session / b.floor : 0.0);
    const double linear = static_cast<double>(large) / small;
    const double growth = a.session > 0 ? b.session / a.session : 0.0;
    std::printf("growth %d/%d: session ratio %.2f against %.0fx linear, %.2f of linear (goal <= 1.2); floor ratio %.2f\n",
                large, small, growth, linear, growth / linear, a.floor > 0 ? b.floor / a.floor : 0.0);
    {
        zqtest::ScratchKey source;
        bare_writes(source.path(), small);
        const double old = file_saves(source.path(), small, dir / L"file");
        std::printf("values %d through one rewrite of the file per value: %.3f s, ratio to session %.2f\n", small, old,
                    a.session > 0 ? old / a.session : 0.0);
    }
    return 0;
}
