// Links the uninstall engines with the shared helpers alone and calls into each of them on
// scratch places: the build of this program fails when an engine needs the window layer,
// and its imports are checked for drawing, common controls and message boxes
// (check_engine_imports.cmake). Run, it says whether every engine answered as expected.
#include "importzq4.h"
#include "nogui_apps.h"
#include "nogui_FolderSizes.h"
#include "nogui_Rating.h"
#include "nogui_UninstallCommand.h"
#include "nogui_UninstallLogFiles.h"
#include "nogui_UninstallManager_LogRemoval.h"
#include "nogui_UninstallManager_ProtocolView.h"
#include "nogui_UninstallManager_ZQ5.h"
#include "nogui_UninstallReport.h"
#include "nogui_UninstallRun.h"
#include "work_context.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int failures = 0;

void expect(bool ok, const char* what) {
    if (ok) return;
    std::printf("FAILED: %s\n", what);
    ++failures;
}

std::wstring scratch_folder() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    std::wstring folder = std::wstring(temp, n <= MAX_PATH ? n : 0) + L"zq_engine_links_" +
                          std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

} // namespace

int main() {
    const std::wstring folder = scratch_folder();
    WorkContext work = WorkContext::Unattended();

    // The inventory over an Uninstall key that does not exist: nothing listed.
    TUninstallManager inventory;
    inventory.Sources = {{HKEY_CURRENT_USER, L"Software\\ZQ engine links\\none", RegView::Default, false, false}};
    inventory.SizeCacheRoot = HKEY_CURRENT_USER;
    inventory.SizeCacheKey = L"Software\\ZQ engine links\\cache";
    inventory.RatingFile = folder + L"\\ratings.dat";
    inventory.BackupFolder = folder + L"\\Backups";
    inventory.Read(work);
    inventory.Sort_by_Date();
    expect(inventory.Tree_Normal.Empty() && inventory.Tree_Updates.Empty(), "inventory of an empty key");

    // Removal by log of an entry without a log: nothing happens.
    TLogRemoval removal;
    removal.LogsFolders = {folder};
    removal.BackupFolder = folder + L"\\Backups";
    TUninstallCounters counters;
    removal.Run(TTreeData_Uninstall{}, counters, work);
    expect(counters.Files == 0 && counters.RegistryKeys == 0, "removal without a log");

    // The run's engine: no program, no leftovers.
    TUninstallRun run;
    run.BackupFolder = folder + L"\\Backups";
    run.CollectLeftovers(work);
    expect(run.Leftovers.empty(), "run without programs");

    // The log reader over a missing log: headers and information lines only.
    TProtocolView reader([](int64_t bytes) { return std::to_wstring(bytes); });
    reader.Fill(folder + L"\\missing.txt", work);
    expect(!reader.Nodes().empty(), "log reader");

    // Ratings: an empty database, and the helper's places.
    TRatingDatabase ratings;
    ratings.Load(folder + L"\\ratings.dat");
    expect(ratings.Empty(), "rating database");
    TRatingHelper helper(TRatingType::ratingType_Software);
    helper.DataFolder = folder;
    expect(helper.DatabaseFile() == folder + L"\\ratings_Software.dat", "rating helper");
    // Linked, not called: it would go to the network.
    bool (TRatingHelper::*download)(int&, std::wstring&, WorkContext&) = &TRatingHelper::Download_DB;
    expect(download != nullptr, "rating download");

    // The programs page's engines.
    expect(TCalcDirSizeThread::JobsOf(inventory.Tree_Normal).empty(), "folder sizes");
    expect(!Uninstall_ChangeCommand(TTreeData_Uninstall{}, L"x.exe", UninstallCommandPlaces{folder}), "command change");
    expect(!UninstallLog_Delete(folder + L"\\elsewhere\\log.txt", UninstallLogFilesPlaces{{folder + L"\\logs"}}),
           "log delete");
    expect(Uninstall_WriteReport(inventory.Tree_Normal, {}, UninstallReportPlaces{folder + L"\\report.html"}),
           "report");
    expect(!ImportOldLog(folder + L"\\missing.QSN", folder, ImportOldLogDialogs{}), "old log import");

    // The store apps over keys that do not exist: nothing listed, nothing removed.
    TApps apps;
    apps.Places.RedirectCurrentUser = false;
    apps.Places.SystemAppDataKey = L"Software\\ZQ engine links\\none";
    apps.Places.ProgramFolder = folder;
    apps.Search(false, true, false, work);
    expect(apps.Items.empty(), "store apps");
    uint64_t files = 0, bytes = 0, keys = 0, values = 0;
    expect(!apps.UninstallThis(L"Bad name", folder, files, bytes, keys, values, work), "store app removal");

    ::DeleteFileW((folder + L"\\report.html").c_str());
    ::RemoveDirectoryW(folder.c_str());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZQ engine links");
    std::printf(failures ? "engines: %d failed\n" : "engines: all answered\n", failures);
    return failures ? 1 : 0;
}
