#pragma once
#include <QString>

#include "core/gbk.hpp"
#include "core/text_types.hpp"

// The Qt edge of the text convention: core texts are GBK, Qt strings are Unicode.
namespace lv {

inline QString to_qstring(const Text& gbk) { return QString::fromStdString(to_utf8(gbk)); }
inline Text from_qstring(const QString& s) { return from_utf8(s.toStdString()); }

}  // namespace lv
