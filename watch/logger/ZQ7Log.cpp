// ZQ7Log: records one installation and turns it into an installation log.
#include "LoggerMain.h"

#include "win_handles.h"

#include <windows.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    std::vector<std::wstring> arguments;
    int count = 0;
    zq::unique_hlocal argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
    auto* list = static_cast<LPWSTR*>(argv.get());
    for (int i = 1; list && i < count; ++i) arguments.emplace_back(list[i]);
    return Logger_Main(arguments);
}
