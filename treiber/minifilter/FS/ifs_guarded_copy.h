/* Copies bytes between a kernel buffer and a client's buffer; a fault while touching either
 * is caught (by the routine's own exception handler) instead of taking the system down.
 * Returns 0 when all bytes were copied, 1 when the copy faulted. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int IfsGuardedCopy(void* to, const void* from, size_t bytes);

#ifdef __cplusplus
}
#endif
