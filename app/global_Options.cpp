// The options dialog of the run, reachable from pages that do not link the program.
#include "FormOptions.h"

namespace {
TForm_Options* g_options = nullptr;
}

TForm_Options* Options() { return g_options; }
void Options_Set(TForm_Options* form) { g_options = form; }
