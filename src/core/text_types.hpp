#pragma once
#include <string>

namespace lv {

// A text of the core: bytes in the system code page (GBK, extended to GB18030 so that no character is
// lost). Bytes of 0x80 and above start a two-byte unit.
using Text = std::string;

// An owned, length-counted byte array: request and reply bodies, digests, built-in data.
using ByteBuffer = std::string;

// A body taken as text ends at its first zero byte.
inline Text text_of(const ByteBuffer& bytes) { return Text(bytes.c_str()); }

}  // namespace lv
