#pragma once
#include "core/text_types.hpp"

// Conversions between the core's GBK texts and what the platforms speak, plus digests.
namespace lv {

// UTF-8 reply text -> core text (ends at its first zero). Lossless for every character (GB18030).
Text utf8_to_ansi(const Text& utf8);
Text ansi_to_utf8(const Text& text);

// Percent-encoding byte by byte: with keep_safe, A-Z a-z 0-9 "-" "." stay; everything else "%XX"
// (upper-case hex). as_utf8 encodes the UTF-8 form of the text.
Text url_encode(const Text& text, bool keep_safe = true, bool as_utf8 = true);

// Decodes script-literal escapes and both percent-escape forms (%uXXXX and %XX), as a JScript
// `unescape('...')` of the text would.
Text js_unescape(const Text& text);

// UTF-16LE bytes -> core text.
Text utf16_bytes_to_text(const ByteBuffer& bytes);

// MD5 as hex: lower case unless `upper`; `short_form` gives characters 9..24.
Text md5_hex(const ByteBuffer& bytes, bool upper = false, bool short_form = false);

// RFC 4648 Base64 with "=" padding.
Text base64_encode(const ByteBuffer& bytes);

}  // namespace lv
