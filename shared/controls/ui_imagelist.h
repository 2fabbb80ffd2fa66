// The owner of a system image list. Apart from win_handles.h because ImageList_Destroy
// lives in comctl32, which only the window libraries link.
#pragma once

#include "win_handles.h"

#include <commctrl.h>

namespace zq {

namespace detail {
inline void destroy_imagelist(HIMAGELIST l) noexcept { ::ImageList_Destroy(l); }
} // namespace detail

using unique_himagelist = unique_any<null_traits<HIMAGELIST, detail::destroy_imagelist>>;

} // namespace zq
