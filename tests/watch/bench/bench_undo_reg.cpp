// Undo file benchmark: the logger's saves of N values of a scratch key into a process's undo
// file (SaveValueState for each, the end of the recording putting them into the file) against
// a baseline loop that reads each value and appends its line to a file, for a small and a
// large N; and the writer that rewrites the whole file for each value, for the small N.
// Usage: bench_undo_reg [small=1000] [large=10000] [rounds=5] [rewrite=small]; the best of the
// rounds counts, as other programs on the machine only ever make a round slower.
#include "undo_reg.h"

#include "Backup_Registry.h"
#include "nogui_RawLogEvaluation.h"
#include "vurn_REG.h"
#include "win_handles.h"

#include "support/ifs_simulator_support.h"
#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::wstring name_of(int i) { return L"Value" + std::to_wstring(i); }
std::wstring text_of(int i) { return L"C:\\Program Files\\Bench\\tool" + std::to_wstring(i) + L".exe /run"; }

void fill(const std::wstring& key, int count) {
    for (int i = 0; i < count; ++i) Reg_WriteString(HKEY_CURRENT_USER, key, name_of(i), text_of(i));
}

// Seconds for reading every value and appending its line to a file held open; -1 on failure.
double baseline(const std::wstring& key, int count, const std::wstring& file) {
    const auto start = std::chrono::steady_clock::now();
    zq::unique_file out(::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return -1;
    for (int i = 0; i < count; ++i) {
        DWORD type = 0;
        std::vector<BYTE> data;
        if (!Reg_ReadRaw(HKEY_CURRENT_USER, key, name_of(i), type, data)) return -1;
        const std::wstring line = Backup_ValueLine(name_of(i), type, data) + L"\r\n";
        DWORD written = 0;
        if (!::WriteFile(out.get(), line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr))
            return -1;
    }
    return seconds_since(start);
}

std::wstring kernel_key(const std::wstring& key) { return L"\\REGISTRY\\USER\\" + zqtest::ProcessUserSid() + L"\\" + key; }

// Seconds for the logger's path: every save, then the end of the recording (its own share in
// `end`); -1 on failure.
double logger_path(const std::wstring& key, int count, const std::wstring& undo, double& end) {
    const std::wstring kernel = kernel_key(key);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        if (!SaveValueState(undo, kernel, name_of(i))) return -1;
    const auto ending = std::chrono::steady_clock::now();
    if (!UndoReg_EndRecording(undo)) return -1;
    end = seconds_since(ending);
    return seconds_since(start);
}

// Seconds for the writer that puts each block in front of the whole file, numbered as the
// logger numbers them; -1 on failure.
double rewrite_path(const std::wstring& key, int count, const std::wstring& undo) {
    const std::wstring path = zqtest::ProcessUserSid() + L"\\" + key;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        if (!Backup_SaveRegistryValue(HKEY_USERS, path, name_of(i), undo, RegView::Default,
                                      UndoReg_SequenceLine(UndoReg_NextSequence())))
            return -1;
    return seconds_since(start);
}

struct Figures {
    double logger = 1e9, baseline = 1e9, end = 0;
};

Figures measure(int count, int rounds, const zqtest::TempDir& dir) {
    Figures best;
    zqtest::ScratchKey key;
    fill(key.path(), count);
    for (int r = 0; r < rounds; ++r) {
        const std::wstring round = std::to_wstring(count) + L"_" + std::to_wstring(r);
        const double b = baseline(key.path(), count, dir / (L"lines" + round + L".txt"));
        double end = 0;
        const double l = logger_path(key.path(), count, dir / (L"undo" + round + L".reg"), end);
        if (b < 0 || l < 0) return {-1, -1, 0};
        best.baseline = std::min(best.baseline, b);
        if (l < best.logger) {
            best.logger = l;
            best.end = end;
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const int small = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int large = argc > 2 ? std::max(small + 1, std::atoi(argv[2])) : 10000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const int rewrite = argc > 4 ? std::max(0, std::atoi(argv[4])) : small;
    zqtest::TempDir dir;
    std::printf("baseline: a loop that reads each value (REG_SZ) and appends its line to a file held open\n");
    const Figures a = measure(small, rounds, dir);
    const Figures b = measure(large, rounds, dir);
    if (a.logger < 0 || b.logger < 0) {
        std::printf("a save failed\n");
        return 1;
    }
    if (rewrite > 0) {
        zqtest::ScratchKey key;
        fill(key.path(), rewrite);
        const double old = rewrite_path(key.path(), rewrite, dir / L"rewritten.reg");
        std::printf("values %d through one rewrite of the whole file per value: %.3f s, %.4f s a value\n", rewrite, old,
                    old / rewrite);
    }
    const double ratioSmall = a.baseline > 0 ? a.logger / a.baseline : 0.0;
    const double ratioLarge = b.baseline > 0 ? b.logger / b.baseline : 0.0;
    std::printf("values %d: logger %.3f s (its end %.3f s), baseline %.3f s, ratio to baseline %.2f (goal <= 3)\n",
                small, a.logger, a.end, a.baseline, ratioSmall);
    std::printf("values %d: logger %.3f s (its end %.3f s), baseline %.3f s, ratio to baseline %.2f (goal <= 3)\n",
                large, b.logger, b.end, b.baseline, ratioLarge);
    const double linear = static_cast<double>(large) / small;
    const double growth = a.logger > 0 ? b.logger / a.logger / linear : 0.0;
    const double baselineGrowth = a.baseline > 0 ? b.baseline / a.baseline / linear : 0.0;
    std::printf("ratio: growth %d/%d %.2f of linear against the baseline's %.2f (goal <= 1.2); "
                "at most %.2f times the baseline (goal <= 3)\n",
                large, small, growth, baselineGrowth, std::max(ratioSmall, ratioLarge));
    return 0;
}
