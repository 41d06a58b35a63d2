/*
 * Holds the main window's design as static data: eleven page captions, one ControlSpec per control
 * and the two context menus. A spec's page field indexes kPageCaptions. A control inside a group
 * box names that box as its parent and comes after it in the list, so the parent exists when the
 * child is built. The tables are built on first use inside their accessors and never change
 * afterwards, and kind_name gives each ControlKind a readable name.
 */
#include "shell/control_table.hpp"
#include "ui_state/control_names.hpp"

namespace lv {

// Indexed by ControlSpec::page: the feedback controls use 10 for 意见反馈 and the income controls use
// 7 for 收益分析. Pages 8 and 9 (内容管理, 评论管理) have no controls in the table. The count of 11 must match
// the extern declaration.
const char* const kPageCaptions[11] = {"工作台",   "大鱼监控", "采集文章", "采集日志", "发文设置", "发文设置（2）",
                                       "数据分析", "收益分析", "内容管理", "评论管理", "意见反馈"};

// The function-local static is built once, on the first call, and the returned reference stays
// valid for the rest of the run.
const std::vector<ControlSpec>& main_window_controls() {
  using K = ControlKind;
  // Fields left out of an entry take their defaults: no columns, grows false and interval 0. A
  // nullptr text means the caption comes from the window model, while "" gives an empty design
  // caption. A child's coordinates are relative to its group box: 标签7 at left 8 sits 8 from the
  // edge of 分组框1, which itself is at 15 on the tab control. The timer has an empty rect and
  // 1800000 ms, that is 1800 s or 30 minutes. Column order matters elsewhere: the user list keeps
  // 账号名称 at index 1 and Cookies at index 2, which Application reads when it saves accounts.
  static const std::vector<ControlSpec> controls = {
      // 工作台
      {ctl::超级列表框_用户, K::ReportList, 0, nullptr, {16, 32, 639, 362}, "",
       {{"ID", 50}, {"账号名称", 100}, {"Cookies", 200}, {"状态", 100}}, true},
      // 大鱼监控
      {"标签1", K::Label, 1, nullptr, {16, 40, 80, 32}, "作者主页"},
      {ctl::编辑框_大鱼号, K::EditBox, 1, nullptr, {95, 40, 296, 32}, nullptr},
      {ctl::按钮_大鱼号, K::Button, 1, nullptr, {399, 40, 128, 32}, "添加"},
      {ctl::组合框_大鱼_导航栏, K::DropDown, 1, nullptr, {16, 82, 168, 20}, ""},
      {ctl::超级列表框_大鱼号, K::ReportList, 1, nullptr, {16, 112, 639, 285}, "",
       {{"ID", 60}, {"作者主页", 250}, {"作者名称", 100}, {"状态", 100}}, true},
      // 采集文章
      {ctl::按钮_启动_监控, K::Button, 2, nullptr, {15, 32, 104, 48}, "启动[监控]"},
      {ctl::按钮_终止_监控, K::Button, 2, nullptr, {136, 32, 104, 48}, "终止[监控]"},
      {"标签2", K::Label, 2, nullptr, {263, 32, 96, 48}, "文章参考时间"},
      {ctl::编辑框_参考时间, K::EditBox, 2, nullptr, {358, 32, 73, 48}, nullptr},
      {"标签3", K::Label, 2, nullptr, {430, 32, 96, 48}, "分钟之内的文章"},
      {ctl::选择框_发布被选中, K::CheckBox, 2, nullptr, {15, 88, 128, 24}, "只发布被选中"},
      {ctl::超级列表框_等待发送, K::ReportList, 2, nullptr, {16, 120, 639, 278}, "",
       {{"ID", 50}, {"标题", 100}, {"时间", 120}, {"内容", 100}, {"图片", 100}, {"状态", 70}}, true},
      // 采集日志
      {ctl::超级列表框_采集日志, K::ReportList, 3, nullptr, {16, 30, 639, 362}, "",
       {{"ID", 50}, {"文章标题", 150}, {"上传时间", 150}, {"事件原因", 150}}, true},
      // 发文设置
      {ctl::按钮_启动_发文, K::Button, 4, nullptr, {15, 32, 104, 48}, "启动[发文]"},
      {ctl::按钮_终止_发文, K::Button, 4, nullptr, {136, 32, 104, 48}, "终止[发文]"},
      {"标签4", K::Label, 4, nullptr, {271, 32, 52, 25}, "高度"},
      {ctl::编辑框_高度, K::EditBox, 4, nullptr, {322, 32, 100, 25}, nullptr},
      {"标签5", K::Label, 4, nullptr, {271, 56, 52, 25}, "宽度"},
      {ctl::编辑框_宽度, K::EditBox, 4, nullptr, {322, 56, 100, 25}, nullptr},
      {"标签6", K::Label, 4, nullptr, {421, 32, 39, 49}, "\r\n发送\r\n次数"},
      {ctl::编辑框_发送次数, K::EditBox, 4, nullptr, {459, 32, 196, 49}, nullptr},
      {ctl::组合框_用户, K::DropDown, 4, nullptr, {15, 95, 104, 20}, ""},
      {ctl::编辑框_Cook, K::EditBox, 4, nullptr, {135, 88, 520, 32}, nullptr},
      {ctl::超级列表框_发文日志, K::ReportList, 4, nullptr, {15, 128, 640, 264}, "",
       {{"ID", 50}, {"文章标题", 150}, {"上传时间", 150}, {"事件原因", 150}}, true},
      // 发文设置（2）
      {"分组框1", K::GroupBox, 5, nullptr, {15, 32, 144, 56}, "发文频率过高"},
      {"标签7", K::Label, 5, "分组框1", {8, 21, 48, 24}, "等候"},
      {ctl::编辑框_发文_过高_延迟, K::EditBox, 5, "分组框1", {55, 21, 49, 24}, nullptr},
      {"标签8", K::Label, 5, "分组框1", {103, 21, 32, 24}, "分钟"},
      {"分组框2", K::GroupBox, 5, nullptr, {168, 32, 279, 56}, "每天发文上限"},
      {"标签10", K::Label, 5, "分组框2", {8, 21, 48, 24}, "发文"},
      {ctl::编辑框_发文_上限, K::EditBox, 5, "分组框2", {55, 21, 49, 24}, nullptr},
      {"标签9", K::Label, 5, "分组框2", {103, 21, 32, 24}, "篇"},
      {ctl::标签_当前已发, K::Label, 5, "分组框2", {134, 21, 137, 24}, nullptr},
      {"分组框3", K::GroupBox, 5, nullptr, {15, 94, 144, 56}, "发文处理已有文章后"},
      {"标签13", K::Label, 5, "分组框3", {8, 21, 48, 24}, "等候"},
      {ctl::编辑框_发文_处理_延迟, K::EditBox, 5, "分组框3", {55, 21, 49, 24}, nullptr},
      {"标签12", K::Label, 5, "分组框3", {103, 21, 32, 24}, "分钟"},
      {ctl::时钟_更新当前小时, K::Timer, 5, nullptr, {}, "", {}, false, 1800000},
      // 数据分析
      {ctl::组合框_数据分析_用户, K::DropDown, 6, nullptr, {16, 30, 111, 20}, ""},
      {"标签11", K::Label, 6, nullptr, {159, 30, 48, 20}, "时间："},
      {ctl::组合框_数据分析_时间, K::DropDown, 6, nullptr, {208, 30, 111, 20}, ""},
      {ctl::超级列表框_数据_分析, K::ReportList, 6, nullptr, {16, 58, 639, 334}, "",
       {{"ID", 50}, {"时间", 90}, {"推荐量", 90}, {"阅读量", 80}, {"粉丝阅读量", 80}, {"评论量", 80},
        {"转发量", 80}, {"收藏量", 80}},
       true},
      // 收益分析
      {ctl::组合框_收益分析_用户, K::DropDown, 7, nullptr, {29, 32, 170, 20}, ""},
      {"分组框4", K::GroupBox, 7, nullptr, {29, 60, 170, 92}, "昨日收益/元"},
      {ctl::标签_昨日收益, K::Label, 7, "分组框4", {35, 20, 104, 32}, nullptr},
      {ctl::标签_近30日, K::Label, 7, "分组框4", {35, 51, 104, 32}, nullptr},
      {"分组框5", K::GroupBox, 7, nullptr, {239, 60, 170, 92}, "本月收益/元"},
      {ctl::标签_本月收益, K::Label, 7, "分组框5", {35, 20, 104, 32}, nullptr},
      {ctl::标签_累计收益, K::Label, 7, "分组框5", {35, 51, 104, 32}, nullptr},
      {"分组框6", K::GroupBox, 7, nullptr, {445, 60, 170, 92}, "可提现金额/元"},
      {ctl::标签_可提现金额, K::Label, 7, "分组框6", {35, 20, 104, 32}, nullptr},
      {ctl::标签_查看明细, K::Label, 7, "分组框6", {35, 51, 104, 32}, nullptr},
      {ctl::超级列表框_收益_分析, K::ReportList, 7, nullptr, {16, 163, 639, 231}, "",
       {{"ID", 30}, {"日期", 60}, {"总计", 50}, {"图文创作收益", 90}, {"视频创作收益", 90}, {"赞赏金额", 60},
        {"微头条创作收益", 100}, {"问答创作收益", 90}, {"其他收益", 60}},
       true},
      // The details panel lies over the list, so it comes after it.
      {"分组框7", K::GroupBox, 7, nullptr, {127, 80, 416, 258}, ""},
      {"标签14", K::Label, 7, "分组框7", {16, 16, 72, 32}, "时间区间"},
      {ctl::标签_时间区间, K::Label, 7, "分组框7", {87, 16, 313, 32}, nullptr},
      {"标签15", K::Label, 7, "分组框7", {16, 61, 384, 32}, "↓↓↓  明 细  ↓↓↓"},
      {ctl::标签_图文创作收益, K::Label, 7, "分组框7", {16, 92, 384, 32}, nullptr},
      {ctl::标签_视频创作收益, K::Label, 7, "分组框7", {16, 123, 384, 32}, nullptr},
      {ctl::标签_扣税额, K::Label, 7, "分组框7", {16, 152, 384, 32}, nullptr},
      {ctl::标签_税前收益, K::Label, 7, "分组框7", {16, 183, 384, 32}, nullptr},
      {ctl::标签_税后收益, K::Label, 7, "分组框7", {16, 214, 384, 32}, nullptr},
      // 意见反馈
      {"分组框8", K::GroupBox, 10, nullptr, {18, 33, 632, 360}, "意见反馈：您好！欢迎您给我们提出使用中遇到的问题或意见！"},
      {ctl::编辑框_反馈意见, K::MultiLineEditBox, 10, "分组框8", {24, 25, 584, 184}, nullptr},
      {ctl::编辑框_QQ, K::EditBox, 10, "分组框8", {24, 217, 584, 79}, nullptr},
      {ctl::按钮_提反馈意见, K::Button, 10, "分组框8", {187, 307, 256, 40}, "提交"},
  };
  return controls;
}

const std::vector<MenuSpec>& main_window_menus() {
  // A nullptr item is a separator, so each menu here has a separator between neighbouring items.
  // The item texts are the same strings Application routes as MenuChosen sources, and each caption
  // is one of kPageCaptions, so keep them in step when renaming.
  static const std::vector<MenuSpec> menus = {
      {"account_menu", "工作台", {"添加用户", nullptr, "删除用户", nullptr, "手机验证"}},
      {"article_menu", "采集文章", {"查看文章", nullptr, "全部清空"}},
  };
  return menus;
}

const char* kind_name(ControlKind kind) {
  switch (kind) {
    case ControlKind::ReportList: return "report list";
    case ControlKind::Label: return "label";
    // Single-line and multi-line edit boxes share one name.
    case ControlKind::EditBox:
    case ControlKind::MultiLineEditBox: return "edit box";
    case ControlKind::Button: return "button";
    case ControlKind::DropDown: return "drop-down list";
    case ControlKind::CheckBox: return "check box";
    case ControlKind::GroupBox: return "group box";
    case ControlKind::Timer: return "timer";
  }
  // Reached only for a value that is none of the nine enumerators, such as one cast from a bad
  // integer; the empty string means the caller never gets a null pointer.
  return "";
}

}  // namespace lv
