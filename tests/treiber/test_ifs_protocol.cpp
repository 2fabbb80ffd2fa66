// The protocol header is one definition for C and C++: the kernel adapter (C) and the core,
// the simulator and the clients (C++) see the same layouts, numbers and names.
#include "ifs_protocol.h"

#include "ifs_protocol_c.h"

#include <gtest/gtest.h>

#include <string>

TEST(IfsProtocol, CAndCppSeeTheSameLayoutsNumbersAndNames) {
    IfsProtocolView c{};
    IfsProtocolAsSeenFromC(&c);
    EXPECT_EQ(c.message_packet_bytes, sizeof(IFS_MESSAGE_PACKET));
    EXPECT_EQ(c.message_packet_bytes, 1056u);
    EXPECT_EQ(c.reply_packet_bytes, sizeof(IFS_REPLY_PACKET));
    EXPECT_EQ(c.reply_packet_bytes, 624u);
    EXPECT_EQ(c.command_bytes, sizeof(DRIVER_COMMAND));
    EXPECT_EQ(c.command_copy_bytes, c.command_bytes);
    EXPECT_EQ(c.status_bytes, 12u);
    EXPECT_EQ(c.name2_offset, offsetof(DRIVER_MESSAGE, Name2));
    EXPECT_EQ(c.suffix_offset, 12u);
    EXPECT_EQ(c.kind_createkey, 5u);
    EXPECT_EQ(c.invalid_parameter, IFS_STATUS_INVALID_PARAMETER);
    EXPECT_LT(c.invalid_parameter, 0);  // an NTSTATUS error
    EXPECT_EQ(c.pool_tag, IFS_POOL_TAG);
    EXPECT_EQ(std::wstring(c.logger_port), L"\\ZQ5_LoggerPort");
    EXPECT_EQ(std::wstring(c.dos_device), L"\\DosDevices\\ZQ5IFS");
    EXPECT_EQ(std::wstring(IFS_DEVICE_NAME), L"\\Device\\ZQ5IFS");
}
