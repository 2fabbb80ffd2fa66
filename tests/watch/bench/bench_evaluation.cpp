// Evaluation benchmark: TRawLogEvaluation::RawLogFile_Auswerten over a raw recording tree
// (raw logs of written files, renames and files that are gone again; numbered undo blocks;
// a few processes with Uninstall entries) against its floor: reading the same raw logs and
// undo files once into memory, listing once each folder that holds a recorded file (any
// evaluation must learn which of the recorded files still exist, and how large they are), and
// writing as many bytes as the evaluation's log pair holds, each file under a temporary name
// renamed last (the evaluation must write its log and undo file so too).
// The last line with "ratio" is the evaluation against that floor.
// Usage: bench_evaluation [lines=200000] [processes=50] [undoBlocks=20000] [rounds=3] [keepLogsIn]
// keepLogsIn: a folder that receives the logs of the last round, to compare two builds.
#include "nogui_RawLogEvaluation.h"

#include "InstallationLog.h"
#include "global.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_disk.h"
#include "watch_folders.h"
#include "win_handles.h"
#include "work_context.h"

#include "test_support.h"

#include <shlobj.h>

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

std::string utf16(const std::wstring& text, bool bom) {
    std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}


const std::wstring UNINSTALL = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

} // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::max(100, std::atoi(argv[1])) : 200000;
    const int processes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    const int undoBlocks = argc > 3 ? std::max(processes, std::atoi(argv[3])) : 20000;
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    const std::wstring keepLogsIn = argc > 5 ? Text_FromAnsiCodePage(argv[5]) : std::wstring();

    zqtest::OverrideHKLM hklm;
    zqtest::TempDir dir;
    const std::wstring raw = dir / L"logs_raw", logs = dir / L"logs", files = dir / L"files", floorOut = dir / L"floor";
    ::CreateDirectoryW(raw.c_str(), nullptr);
    ::CreateDirectoryW(floorOut.c_str(), nullptr);
    ::CreateDirectoryW(files.c_str(), nullptr);

    // The process tree: the setup 1000 and its descendants, three levels deep; every tenth
    // process creates an Uninstall entry of its own.
    std::vector<std::wstring> folders;
    std::vector<int> parent;
    for (int p = 0; p < processes; ++p) {
        const int up = p == 0 ? -1 : (p - 1) / 4;
        parent.push_back(up);
        folders.push_back((up < 0 ? raw : folders[static_cast<size_t>(up)]) + L"\\" + std::to_wstring(1000 + p));
        ::SHCreateDirectoryExW(nullptr, folders.back().c_str(), nullptr);
    }

    // Raw logs: per process its own program folders of 100 files each. Six lines of ten name
    // existing files (each written twice), two name temporary files that are gone again, two
    // are a rename of such a file onto an existing one; one folder of each process is
    // renamed after its files were written.
    const int perProcess = lines / processes;
    uint64_t rawLines = 0, created = 0;
    // The folders that hold a recorded file when the evaluation runs, in the order made.
    std::vector<std::wstring> fileFolders;
    for (int p = 0; p < processes; ++p) {
        const std::wstring base = files + L"\\P" + std::to_wstring(p);
        std::wstring text = L"+0" + std::to_wstring(1000 + p) + L"\\00004 \\Device\\HarddiskVolume1\\setup.exe\r\n";
        auto fileOf = [&](int n, bool renamedFolder) {
            const int folder = n / 100;
            return base + L"\\D" + std::to_wstring(folder) + (folder == 0 && renamedFolder ? L"r" : L"") +
                   L"\\file" + std::to_wstring(n) + L".dat";
        };
        int existing = 0;
        for (int i = 0; i < perProcess; ++i) {
            const int kind = i % 10;
            if (kind < 6) {
                const int n = i / 10 * 3 + kind / 2;  // each file twice
                if (kind % 2 == 0) {
                    const std::wstring path = fileOf(n, true);
                    const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
                    if (fileFolders.empty() || fileFolders.back() != folder) {
                        ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
                        fileFolders.push_back(folder);
                    }
                    zqtest::write_file(path, "data");
                    ++created;
                    existing = n;
                }
                text += fileOf(n, false) + L"\r\n";
            } else if (kind < 8) {
                text += base + L"\\temp\\gone" + std::to_wstring(i) + L".tmp\r\n";
            } else if (kind == 8) {
                text += L"<-" + zqtest::DeviceForm(base + L"\\temp\\x" + std::to_wstring(i) + L".tmp") + L"\r\n";
                text += L"->" + zqtest::DeviceForm(fileOf(existing, true)) + L"\r\n";
                ++i;
                ++rawLines;
            }
            ++rawLines;
        }
        text += L"<#" + zqtest::DeviceForm(base + L"\\D0") + L"\r\n#>" + zqtest::DeviceForm(base + L"\\D0r") + L"\r\n";
        zqtest::write_file(folders[static_cast<size_t>(p)] + L"\\log.txt", utf16(text, false));
    }

    // Undo files: numbered value blocks, newest first in each file as the listener writes them.
    const int blocksPerProcess = undoBlocks / processes;
    uint64_t sequence = 1;
    int entries = 0;
    for (int p = 0; p < processes; ++p) {
        std::vector<std::wstring> blocks;
        for (int b = 0; b < blocksPerProcess; ++b) {
            const std::wstring key = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench\\P" + std::to_wstring(p) + L"\\K" +
                                     std::to_wstring(b / 10);
            blocks.push_back(UndoReg_SequenceLine(sequence++) + L"[" + key + L"]\r\n\"Value" + std::to_wstring(b) +
                             L"\"=dword:0000002a\r\n\r\n");
        }
        if (p % 10 == 0) {
            const std::wstring sub = L"{BENCH-" + std::to_wstring(p) + L"}";
            Reg_WriteString(HKEY_LOCAL_MACHINE, UNINSTALL + L"\\" + sub, L"DisplayName", L"Bench " + std::to_wstring(p));
            blocks.push_back(UndoReg_SequenceLine(sequence++) + L"[HKEY_LOCAL_MACHINE\\" + UNINSTALL + L"\\" + sub +
                             L"]\r\n\"DisplayName\"=-\r\n\r\n");
            ++entries;
        }
        std::wstring text = L"Windows Registry Editor Version 5.00\r\n\r\n";
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) text += *it;
        zqtest::write_file(folders[static_cast<size_t>(p)] + L"\\undo.reg", utf16(text, true));
    }

    TRawLogEvaluation eval;
    eval.RawLogsFolder = raw;
    eval.LogsFolder = logs;
    eval.SettleMs = 0;  // the driver's grace time is a wait, not work
    WATCHLIST_ENTRY root;
    root.PID = root.OriginalSetupPID = 1000;
    root.FolderName = folders.front();

    double bestEval = 1e9, bestRead = 1e9, bestFloor = 1e9, bestList = 1e9, bestWrite = 1e9;
    size_t writtenBytes = 0;
    size_t listedFiles = 0;
    Final_LogFile_Information result;
    size_t readBytes = 0;
    for (int r = 0; r < rounds; ++r) {
        DeleteFolderContents(logs);  // each round writes its logs anew instead of merging
        root.StartTime = ::GetTickCount();
        WorkContext work = WorkContext::Unattended();
        auto t = std::chrono::steady_clock::now();
        result = eval.RawLogFile_Auswerten(root, work);
        bestEval = std::min(bestEval, seconds_since(t));

        // The sizes of what the evaluation had to write, for the floor to write as much.
        std::vector<size_t> outputSizes;
        for (const auto& log : eval.LastLogFiles())
            for (const std::wstring& file : {log, InstallLog_UndoFileOf(log)})
                outputSizes.push_back(static_cast<size_t>(std::max<int64_t>(0, File_GetSize(file))));
        writtenBytes = 0;
        for (size_t size : outputSizes) writtenBytes += size;
        DeleteFolderContents(floorOut);

        // The floor: the raw files read, one listing of each folder that holds a recorded
        // file, and the output written.
        t = std::chrono::steady_clock::now();
        readBytes = 0;
        std::vector<BYTE> output;
        for (const auto& folder : folders) {
            std::vector<BYTE> bytes;
            if (File_ReadAllBytes(folder + L"\\log.txt", bytes)) readBytes += bytes.size();
            if (File_ReadAllBytes(folder + L"\\undo.reg", bytes)) readBytes += bytes.size();
            if (output.size() < writtenBytes) output.insert(output.end(), bytes.begin(), bytes.end());
        }
        const double read = seconds_since(t);
        const auto listing = std::chrono::steady_clock::now();
        listedFiles = 0;
        for (const auto& folder : fileFolders) {
            WIN32_FIND_DATAW fd;
            zq::unique_find find(::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &fd,
                                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
            if (!find) continue;
            do
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++listedFiles;
            while (::FindNextFileW(find.get(), &fd));
        }
        bestList = std::min(bestList, seconds_since(listing));
        const auto writing = std::chrono::steady_clock::now();
        output.resize(writtenBytes);
        size_t at = 0;
        for (size_t n = 0; n < outputSizes.size(); ++n) {
            File_WriteReplacing(floorOut + L"\\out" + std::to_wstring(n), output.data() + at, outputSizes[n]);
            at += outputSizes[n];
        }
        bestWrite = std::min(bestWrite, seconds_since(writing));
        bestRead = std::min(bestRead, read);
        bestFloor = std::min(bestFloor, seconds_since(t));
    }
    if (!keepLogsIn.empty()) {
        ::SHCreateDirectoryExW(nullptr, keepLogsIn.c_str(), nullptr);
        for (const auto& log : eval.LastLogFiles()) {
            const std::wstring name = log.substr(log.find_last_of(L'\\') + 1);
            const std::wstring undo = InstallLog_UndoFileOf(log);
            ::CopyFileW(log.c_str(), (keepLogsIn + L"\\" + name).c_str(), FALSE);
            ::CopyFileW(undo.c_str(), (keepLogsIn + L"\\" + undo.substr(undo.find_last_of(L'\\') + 1)).c_str(), FALSE);
        }
    }
    std::printf("floor: reading the raw files, listing the folders of the recorded files, writing %zu bytes (the "
                "evaluation's log pair) through temporary files; raw-log lines %llu over %d processes, undo blocks "
                "%llu, files created %llu, %zu bytes read; best of %d rounds\n",
                writtenBytes, static_cast<unsigned long long>(rawLines), processes,
                static_cast<unsigned long long>(sequence - 1), static_cast<unsigned long long>(created), readBytes,
                rounds);
    std::printf("logs %zu, files listed %llu, registry values %llu, Uninstall entries %u of %d\n",
                eval.LastLogFiles().size(), static_cast<unsigned long long>(result.FileCount),
                static_cast<unsigned long long>(result.RegistryCount), result.InstallEntriesCreated, entries);
    std::printf("evaluation %8.1f ms   reading the raw files %8.1f ms   ratio %.2f\n", bestEval * 1000,
                bestRead * 1000, bestEval / bestRead);
    std::printf("evaluation %8.1f ms   floor %8.1f ms (reading; listing the %zu folders of %zu recorded files "
                "%.1f ms; writing %zu bytes as the evaluation does %.1f ms)   ratio %.2f against the floor\n",
                bestEval * 1000, bestFloor * 1000, fileFolders.size(), listedFiles, bestList * 1000, writtenBytes,
                bestWrite * 1000, bestEval / bestFloor);
    return result.InstallEntriesCreated == static_cast<uint32_t>(entries) && result.FileCount > 0 ? 0 : 1;
}
