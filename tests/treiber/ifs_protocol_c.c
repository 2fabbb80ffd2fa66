/* The protocol header as C code sees it (the kernel adapter is C): its layouts and names,
 * handed to the C++ test that compares them with its own view. */
#include "ifs_protocol.h"

#include "ifs_protocol_c.h"

void IfsProtocolAsSeenFromC(IfsProtocolView* v) {
    v->message_packet_bytes = sizeof(IFS_MESSAGE_PACKET);
    v->reply_packet_bytes = sizeof(IFS_REPLY_PACKET);
    v->command_bytes = sizeof(DRIVER_COMMAND);
    v->status_bytes = IFS_STATUS_BYTES;
    v->command_copy_bytes = IFS_COMMAND_COPY_BYTES;
    v->name2_offset = offsetof(DRIVER_MESSAGE, Name2);
    v->suffix_offset = offsetof(DRIVER_COMMAND, Body.ExcludedSuffix.Suffix);
    v->kind_createkey = ID_MSG_REGISTRY_CREATEKEY;
    v->invalid_parameter = IFS_STATUS_INVALID_PARAMETER;
    v->pool_tag = IFS_POOL_TAG;
    v->logger_port = IFS_LOGGER_PORT_NAME;
    v->dos_device = IFS_DOS_DEVICE_NAME;
}
