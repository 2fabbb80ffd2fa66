// The COM owner types as the window layer names them (they live in the windowless win_com.h).
#pragma once

#include "win_com.h"

namespace zq::ui {

using zq::com_ptr;
using zq::ComScope;

} // namespace zq::ui
