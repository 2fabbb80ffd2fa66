// Placeholder until the watch window is built: a hidden form with the named parts.
#include "FormWaiter.h"

TForm_ZQ5_Wait::TForm_ZQ5_Wait(std::wstring) {
    Name = L"Form_ZQ5_Wait";
    SetCaption(WAIT_WINDOW_CAPTION);
    SetVisible(false);
}

void TForm_ZQ5_Wait::SetupStarted(const std::wstring&, DWORD) {}
void TForm_ZQ5_Wait::ShowCounters(DWORD, uint32_t, uint64_t) {}
std::wstring TForm_ZQ5_Wait::ElapsedText(DWORD) { return {}; }
