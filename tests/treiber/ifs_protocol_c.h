/* What the C side of the protocol test reports. */
#pragma once

#include "ifs_wchar.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Filled by IfsProtocolAsSeenFromC with the sizes, field offsets, constants and name strings as
   the C compiler sees them, so the C++ side can compare them with its own view. */
typedef struct IfsProtocolView {
    size_t message_packet_bytes, reply_packet_bytes, command_bytes, status_bytes, command_copy_bytes;
    size_t name2_offset, suffix_offset;
    uint32_t kind_createkey, pool_tag;
    int32_t invalid_parameter;
    const IFS_WCHAR* logger_port;
    const IFS_WCHAR* dos_device;
} IfsProtocolView;

void IfsProtocolAsSeenFromC(IfsProtocolView* v);

#ifdef __cplusplus
}
#endif
