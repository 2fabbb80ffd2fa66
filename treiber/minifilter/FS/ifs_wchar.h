/* The UTF-16 character type of the driver's texts, for C and C++, kernel and user mode. */
#pragma once

#include <stddef.h> /* wchar_t in C */

#if defined(_WIN32)
typedef wchar_t IFS_WCHAR;
#define IFS_TEXT(s) L##s
#else
/* Host builds of the core (tests with sanitizers) have a 32-bit wchar_t. */
#ifndef __cplusplus
#include <uchar.h>
#endif
typedef char16_t IFS_WCHAR;
#define IFS_TEXT(s) u##s
#endif
#ifdef __cplusplus
static_assert(sizeof(IFS_WCHAR) == 2, "driver texts are UTF-16");
#else
_Static_assert(sizeof(IFS_WCHAR) == 2, "driver texts are UTF-16");
#endif
