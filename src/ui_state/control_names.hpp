/*
 * Defines the object names of the main window's controls as inline constexpr character arrays, so
 * every translation unit that includes this header shares a single definition of each. Every array
 * holds exactly the text of its own identifier. ui_dump passes the status-bar names to
 * status_field and writes control names into its JSON, and window_memory keys the saved column
 * widths by list name.
 */
#pragma once

// The main window's controls as the window model, the workers and the widgets address them. Each
// name is spelled here once; everything else uses these constants.

namespace lv::ctl {

// Because the text is the lookup key, changing one of these strings also changes the key under
// which window_memory saves that list's column widths, and widths stored under the old text are no
// longer restored.
inline constexpr char 超级列表框_发文日志[] = "超级列表框_发文日志";
inline constexpr char 超级列表框_大鱼号[] = "超级列表框_大鱼号";
inline constexpr char 超级列表框_收益_分析[] = "超级列表框_收益_分析";
inline constexpr char 超级列表框_数据_分析[] = "超级列表框_数据_分析";
inline constexpr char 超级列表框_用户[] = "超级列表框_用户";
inline constexpr char 超级列表框_等待发送[] = "超级列表框_等待发送";
inline constexpr char 超级列表框_采集日志[] = "超级列表框_采集日志";
inline constexpr char 编辑框_Cook[] = "编辑框_Cook";
inline constexpr char 编辑框_QQ[] = "编辑框_QQ";
inline constexpr char 编辑框_参考时间[] = "编辑框_参考时间";
inline constexpr char 编辑框_反馈意见[] = "编辑框_反馈意见";
inline constexpr char 编辑框_发文_上限[] = "编辑框_发文_上限";
inline constexpr char 编辑框_发文_处理_延迟[] = "编辑框_发文_处理_延迟";
inline constexpr char 编辑框_发文_过高_延迟[] = "编辑框_发文_过高_延迟";
inline constexpr char 编辑框_发送次数[] = "编辑框_发送次数";
inline constexpr char 编辑框_大鱼号[] = "编辑框_大鱼号";
inline constexpr char 编辑框_宽度[] = "编辑框_宽度";
inline constexpr char 编辑框_标题[] = "编辑框_标题";
inline constexpr char 编辑框_高度[] = "编辑框_高度";
inline constexpr char 组合框_大鱼_导航栏[] = "组合框_大鱼_导航栏";
inline constexpr char 组合框_收益分析_用户[] = "组合框_收益分析_用户";
inline constexpr char 组合框_数据分析_时间[] = "组合框_数据分析_时间";
inline constexpr char 组合框_数据分析_用户[] = "组合框_数据分析_用户";
inline constexpr char 组合框_用户[] = "组合框_用户";
inline constexpr char 选择框_发布被选中[] = "选择框_发布被选中";
inline constexpr char 按钮_启动_发文[] = "按钮_启动_发文";
inline constexpr char 按钮_启动_监控[] = "按钮_启动_监控";
inline constexpr char 按钮_大鱼号[] = "按钮_大鱼号";
inline constexpr char 按钮_提反馈意见[] = "按钮_提反馈意见";
inline constexpr char 按钮_终止_发文[] = "按钮_终止_发文";
inline constexpr char 按钮_终止_监控[] = "按钮_终止_监控";
inline constexpr char 标签_可提现金额[] = "标签_可提现金额";
inline constexpr char 标签_图文创作收益[] = "标签_图文创作收益";
inline constexpr char 标签_当前已发[] = "标签_当前已发";
inline constexpr char 标签_扣税额[] = "标签_扣税额";
inline constexpr char 标签_时间区间[] = "标签_时间区间";
inline constexpr char 标签_昨日收益[] = "标签_昨日收益";
inline constexpr char 标签_本月收益[] = "标签_本月收益";
inline constexpr char 标签_查看明细[] = "标签_查看明细";
inline constexpr char 标签_税前收益[] = "标签_税前收益";
inline constexpr char 标签_税后收益[] = "标签_税后收益";
inline constexpr char 标签_累计收益[] = "标签_累计收益";
inline constexpr char 标签_视频创作收益[] = "标签_视频创作收益";
inline constexpr char 标签_近30日[] = "标签_近30日";
inline constexpr char 时钟_更新当前小时[] = "时钟_更新当前小时";
inline constexpr char 时钟_检查[] = "时钟_检查";
inline constexpr char 窗口标题[] = "窗口标题";

// The status bar under the pages: the collector, the publisher and the last error, in plain words.
inline constexpr char 状态栏_采集[] = "状态栏_采集";
// ui_dump reads these three through status_field under the keys collector, publisher and error; a
// name with no field there gives an empty text.
inline constexpr char 状态栏_发文[] = "状态栏_发文";
inline constexpr char 状态栏_错误[] = "状态栏_错误";

}  // namespace lv::ctl
