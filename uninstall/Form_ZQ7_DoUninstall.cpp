// Placeholder until the uninstall run lands: the dialog closes at once, nothing is run.
#include "Form_ZQ7_DoUninstall.h"

TForm_DoUninstall::TForm_DoUninstall(TModuleHost& host) : host_(host) {}
TForm_DoUninstall::~TForm_DoUninstall() = default;

void TForm_DoUninstall::Add_SourceTree_To_UninstallList(const UninstallNodeList&, const TTreeData_Uninstall*) {}

bool Warning_Ask(HWND, const std::wstring&, const std::wstring&, const std::wstring&) { return false; }
