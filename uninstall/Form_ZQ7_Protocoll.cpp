// Placeholder until the log viewer lands.
#include "Form_ZQ7_Protocoll.h"

void ProtocolView_Show(HWND, const std::wstring&) {}
