// Inventory benchmark: TUninstallManager::Read over a fixture of Uninstall entries in two
// registry views (logs for a tenth of them, folder-size cache filled) against its floor: a
// bare RegEnumKeyEx + RegQueryValueEx loop over the same keys and value names that also
// asks whether each entry's uninstaller file exists (each file asked once, as the inventory
// remembers its answers); then the programs page's refresh, from the click to the rows
// drawn, against the same floor (the last line with "ratio").
// Usage: bench_inventory [entries=2000] [rounds=5]
#include "FormUNINSTALL.h"
#include "InstallationLog.h"
#include "global.h"
#include "nogui_UninstallManager_ZQ5.h"
#include "vurn_INI.h"
#include "vurn_REG.h"
#include "win_handles.h"
#include "work_context.h"

#include "app/app_test_support.h"
#include "test_support.h"
#include "text_helpers.h"

#include <memory>
#include <optional>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// The values the inventory reads from every entry.
const wchar_t* const VALUE_NAMES[] = {L"DisplayName", L"UninstallString", L"Publisher", L"SystemComponent",
                                      L"DisplayVersion", L"ParentKeyName", L"URLInfoAbout", L"InstallLocation",
                                      L"DisplayIcon", L"EstimatedSize", L"InstallDate"};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every value of VALUE_NAMES, and whether each uninstaller exists.
size_t bare_loop(const std::vector<UninstallSource>& sources) {
    // Counts every value read. The total only keeps the loop's work observable, and main discards
    // it.
    size_t found = 0;
    // Each program path is checked once, the same way the inventory remembers its answers.
    std::unordered_set<std::wstring> known;  // uninstallers already asked for
    for (const auto& s : sources) {
        zq::unique_hkey parent;
        // Reg_ViewAccess adds the source's registry view to KEY_READ, so Uninstall32 is opened in
        // the 32-bit view.
        if (::RegOpenKeyExW(s.Root, s.Path.c_str(), 0, Reg_ViewAccess(KEY_READ, s.View), parent.put()) != ERROR_SUCCESS)
            continue;
        wchar_t name[256];
        for (DWORD i = 0;; ++i) {
            // Reset on every pass because RegEnumKeyExW overwrites it with the length of the name
            // it returned.
            DWORD len = 256;
            // Any error ends the enumeration, including ERROR_NO_MORE_ITEMS after the last subkey.
            if (::RegEnumKeyExW(parent.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            zq::unique_hkey k;
            if (::RegOpenKeyExW(parent.get(), name, 0, Reg_ViewAccess(KEY_READ, s.View), k.put()) != ERROR_SUCCESS)
                continue;
            wchar_t data[512];
            for (const wchar_t* value : VALUE_NAMES) {
                // Reset for each value because the query writes back the bytes read. A value over
                // 512 characters fails with ERROR_MORE_DATA and is neither counted nor checked.
                DWORD size = sizeof(data), type = 0;
                if (::RegQueryValueExW(k.get(), value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
                    ERROR_SUCCESS)
                    continue;
                ++found;
                if (value != std::wstring_view(L"UninstallString") || type != REG_SZ) continue;
                // Whether the uninstaller is still there: the program of the command line.
                const std::wstring_view line(data, wcsnlen(data, size / sizeof(wchar_t)));
                const size_t from = line.starts_with(L'"') ? 1 : 0;
                const size_t end = line.find(from ? L'"' : L' ', from);
                const std::wstring program(line.substr(from, end == std::wstring_view::npos ? end : end - from));
                // The attributes are ignored; only the cost of asking counts.
                if (known.emplace(program).second) ::GetFileAttributesW(program.c_str());
            }
        }
    }
    return found;
}

} // namespace

int main(int argc, char** argv) {
    // Entries are at least 10 (default 2000) and rounds at least 1 (default 5); non-numeric input
    // becomes 0 and is raised to those minimums.
    const int entries = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    zqtest::OverrideHKLM hklm;  // the page's options
    zqtest::ScratchKey key;
    zqtest::TempDir dir;
    g_Folders.LogsFolder = dir / L"logs";
    g_Folders.OldLogsFolder = dir / L"old logs";
    ::CreateDirectoryW(g_Folders.LogsFolder.c_str(), nullptr);
    ::CreateDirectoryW((dir / L"Programs").c_str(), nullptr);

    TUninstallManager m;
    // The first source is the default view and the second is View32; entries alternate between
    // them.
    m.Sources = {{HKEY_CURRENT_USER, key.sub(L"Uninstall"), RegView::Default, false, false},
                 {HKEY_CURRENT_USER, key.sub(L"Uninstall32"), RegView::View32, false, false}};
    m.SizeCacheRoot = HKEY_CURRENT_USER;
    m.SizeCacheKey = key.sub(L"Cache");
    m.RatingFile = dir / L"ratings_Software.dat";

    std::string ratings;
    // One program folder per ten entries, e.g. 2000 entries give 200 folders. Each holds an
    // unins000.exe and has a cached size of 1000 plus its index.
    const int folders = std::max(1, entries / 10);
    for (int f = 0; f < folders; ++f) {
        const std::wstring folder = dir / (L"Programs\\P" + std::to_wstring(f));
        ::CreateDirectoryW(folder.c_str(), nullptr);
        zqtest::write_file(folder + L"\\unins000.exe", "MZ");
        Reg_WriteInt64(HKEY_CURRENT_USER, m.SizeCacheKey, SizeCache_ValueName(folder + L"\\"), 1000 + f);
    }
    for (int i = 0; i < entries; ++i) {
        // Even entries go to Uninstall and odd ones to Uninstall32.
        const UninstallSource& s = m.Sources[static_cast<size_t>(i % 2)];
        const std::wstring sub = L"{" + std::to_wstring(100000 + i) + L"-PROGRAM}";
        const std::wstring k = s.Path + L"\\" + sub;
        const std::wstring folder = dir / (L"Programs\\P" + std::to_wstring(i % folders));
        // Every 25th entry gets a KB suffix, e.g. i = 25 gives "Program 25 (KB25)".
        const std::wstring name = L"Program " + std::to_wstring(i) + (i % 25 == 0 ? L" (KB" + std::to_wstring(i) + L")" : L"");
        Reg_WriteString(HKEY_CURRENT_USER, k, L"DisplayName", name, s.View);
        Reg_WriteString(HKEY_CURRENT_USER, k, L"DisplayVersion", L"1." + std::to_wstring(i % 7) + L".3", s.View);
        Reg_WriteString(HKEY_CURRENT_USER, k, L"Publisher", i % 3 ? L"Acme Software" : L"Microsoft Corporation", s.View);
        Reg_WriteString(HKEY_CURRENT_USER, k, L"UninstallString",
                        L"\"" + folder + (i % 20 ? L"\\unins000.exe\" /SILENT" : L"\\missing.exe\" /SILENT"), s.View);
        Reg_WriteString(HKEY_CURRENT_USER, k, L"DisplayIcon", folder + L"\\unins000.exe,0", s.View);
        Reg_WriteString(HKEY_CURRENT_USER, k, L"InstallLocation", folder, s.View);
        Reg_WriteString(HKEY_CURRENT_USER, k, L"URLInfoAbout", L"https://example.invalid/" + std::to_wstring(i), s.View);
        Reg_WriteString(HKEY_CURRENT_USER, k, L"InstallDate", L"2020" + std::wstring(i % 2 ? L"0115" : L"1231"), s.View);
        // Only odd entries carry EstimatedSize, so half the reads of that value miss.
        if (i % 2) Reg_WriteInteger(HKEY_CURRENT_USER, k, L"EstimatedSize", 4096 + i, s.View);
        // SystemComponent is set where i % 50 is 7, e.g. 40 of 2000 entries.
        if (i % 50 == 7) Reg_WriteInteger(HKEY_CURRENT_USER, k, L"SystemComponent", 1, s.View);
        // Every tenth entry has a log in LogsFolder, e.g. 200 of 2000. The log names the entry's
        // key upper-cased under USER and a user SID, as the inventory matches keys.
        if (i % 10 == 0) {
            InstallationLog log;
            log.FileCount = 12;
            log.TotalBytes = 123456789;
            log.RegistryValues = 4;
            log.InstallTookMs = 999;
            log.DisplayNames = {name};
            log.UninstallFullKeys = {Text_Upper(L"USER\\S-1-5-21-1-2-3-1000\\" + k)};
            InstallLog_Write(g_Folders.LogsFolder + L"\\P" + std::to_wstring(i) + L".txt", log);
        }
        // One rating line per display name; names with a KB suffix get no matching line.
        ratings += "Program " + std::to_string(i) + "=3.5;10\r\n";
    }
    zqtest::write_file(m.RatingFile, ratings);

    // Each timing keeps the fastest round, which lessens noise from a shared machine.
    double bestRead = 1e9, bestBare = 1e9;
    size_t listed = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t = std::chrono::steady_clock::now();
        bare_loop(m.Sources);
        bestBare = std::min(bestBare, seconds_since(t));
        t = std::chrono::steady_clock::now();
        // Each round gets a fresh work context, so no state from one Read carries into the next.
        WorkContext work = zqtest::PageWork();
        m.Read(work);
        bestRead = std::min(bestRead, seconds_since(t));
        // Both trees are counted, so entries placed in either tree count as listed.
        listed = m.Tree_Normal.Count() + m.Tree_Updates.Count();
    }

    // The programs page over the same places: its refresh as the menu's click runs it, until
    // the visible tree has drawn its rows.
    std::optional<zqtest::UseDefaultSkin> skin;
    // A skin is set up only when an output folder is configured.
    if (!zqtest::OutDir().empty()) skin.emplace();
    zqtest::RecordingHost host;
    host.PagePlaces.OptionsKey = key.sub(L"Options");
    auto page = std::make_unique<TForm_ZQ7_Uninstall>(host);
    page->VurnThreadTimer_Starter->SetEnabled(false);
    TUninstallManager& pm = *page->UNINSTALL;
    // The page's manager reads the same sources, cache and ratings, so the page refresh measures
    // the same fixture as Read.
    pm.Sources = m.Sources;
    pm.SizeCacheRoot = m.SizeCacheRoot;
    pm.SizeCacheKey = m.SizeCacheKey;
    pm.RatingFile = m.RatingFile;
    // On the screen: a window outside it has nothing to draw.
    page->SetBounds(0, 0, 840, 560);
    page->Show();
    zq::ui::TVirtualDrawTree& tree = page->VisibleTree();
    // The whole page drawn at once, as it first appears after the refresh.
    auto drawn = [&] {
        ::RedrawWindow(page->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    };
    // One full draw before the loop keeps first-paint costs out of the first timed round.
    drawn();
    double bestPage = 1e9, bestPageBare = 1e9;
    int rows = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t = std::chrono::steady_clock::now();
        bare_loop(m.Sources);
        bestPageBare = std::min(bestPageBare, seconds_since(t));
        t = std::chrono::steady_clock::now();
        page->MenuItem_Refresh->Click();
        // RDW_UPDATENOW paints before RedrawWindow returns, so the timing covers the drawing, not
        // just the click.
        drawn();
        bestPage = std::min(bestPage, seconds_since(t));
        // Rows painted in the last round, printed below and required to be nonzero.
        rows = tree.LastPaintedRows();
    }
    // The page is destroyed before reporting, so its teardown stays outside every timing.
    page.reset();

    std::printf("floor: a bare registry loop reading the same values of every entry and asking once for each "
                "uninstaller file whether it exists\n");
    std::printf("entries %d (listed %zu, logged %d, broken %d), best of %d rounds\n", entries, listed,
                m.ProtokolliertCount, m.Defekt, rounds);
    std::printf("Read                     %8.1f ms\n", bestRead * 1000);
    std::printf("floor, same values + uninstallers %8.1f ms   ratio %.2f\n", bestBare * 1000, bestRead / bestBare);
    std::printf("page refresh, click to %d rows drawn %8.1f ms   floor %8.1f ms   ratio %.2f\n", rows,
                bestPage * 1000, bestPageBare * 1000, bestPage / bestPageBare);
    // Exits 0 only when Read listed entries, at least one log matched, and the page drew rows.
    return listed > 0 && m.ProtokolliertCount > 0 && rows > 0 ? 0 : 1;
}
