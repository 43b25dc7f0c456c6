// MessageCodec: the byte form of a message, for carrying it between processes.
#pragma once

#include "Message.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace parcelbuf {

// Layout, every number little-endian:
//   "PBUF" version:u8(1) message
//   message := nameId:u32 fieldCount:u32 { fieldId:u32 itemCount:u32 { type:u8 value } }
//   value   := u32 (type 1) | i32 (type 2) | byteLength:u32 UTF-8 bytes (type 3, a wide string) | message (type 4)
// Messages nest at most kMaxDepth deep; deeper ones are neither written nor read. Reading checks every count
// and length against the bytes that are left, so bytes from outside cannot make it read past the end or
// allocate more than they could describe.
class MessageCodec {
public:
    static constexpr int kMaxDepth = 64;

    // False when the message nests too deep.
    static bool Encode(const Message& message, std::string& out);
    // Null when the bytes are not one whole message.
    static std::shared_ptr<Message> Decode(std::string_view bytes);
};

} // namespace parcelbuf
