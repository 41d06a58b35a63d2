// The built-in scenarios, written as scenario JSON so that they go through the
// same reader as a file. Every article is invented for the sandbox.
#include "scenario.hpp"

namespace lv::sandbox {

namespace {

// Three authors have articles and a fourth has an empty list, so /contents/author can answer with
// an empty data array. Articles carry paragraphs and bare image names but no body, so body_html
// builds the HTML and image_address turns each name into a sandbox /images/ address. Every name
// passes fetchable's character rules, and the text lists no broken_images. Only the second
// author's first article is suggested, so search_sug lists a title only for exactly that title.
constexpr const char* kDemoJson = R"json({
  "accounts": [
    {"user": "demo", "password": "lumvarra", "screen_name": "鹿鸣小编", "session": "sandbox-session"}
  ],
  "authors": [
    {"id": "8f14e45fceea167a5a36dedd4bea2543", "name": "生活小百科", "articles": [
      {"title": "入冬后这三种蔬菜要多吃，营养又实惠", "age_minutes": 25,
       "paragraphs": [
         "天气一冷，很多人的胃口就变好了，可餐桌上的蔬菜却越来越单调。其实冬天正是几种蔬菜最好吃的时候。",
         "第一种是大白菜。经霜之后的白菜甜味更足，炖豆腐、包饺子都合适，价格也最亲民。",
         "第二种是萝卜。俗话说冬吃萝卜夏吃姜，萝卜水分足、口感脆，清炒和煲汤都不错。第三种是菠菜，焯水后凉拌，颜色翠绿，孩子也爱吃。"
       ],
       "images": ["winter-cabbage.png", "winter-radish.png"]},
      {"title": "家里的绿萝总是黄叶？老花匠教你三个小窍门", "age_minutes": 180,
       "paragraphs": [
         "绿萝好养，却也常常让人头疼：叶子一片接一片地发黄。问题多半出在浇水和光照上。",
         "浇水要见干见湿，盆土表面干了再浇透，千万别天天浇。放在明亮的散射光下，避开正午的直晒。",
         "每个月用淘米水发酵后的清液浇一次，叶子会重新变得油亮。发黄的老叶及时剪掉，新芽长得更快。"
       ],
       "images": ["pothos-1.png", "pothos-2.png", "pothos-3.png"]},
      {"title": "十年前的老照片，你还认得出这条街吗", "age_minutes": 2000,
       "paragraphs": [
         "整理旧硬盘时翻出一组十年前拍的街景，那时候路边还是一排排小吃摊。",
         "如今这里已经修成了步行街，熟悉的招牌却一个也找不到了。"
       ],
       "images": ["old-street.png"]}
    ]},
    {"id": "c9f0f895fb98ab9159f51fd0297e236d", "name": "旅行笔记本", "articles": [
      {"title": "第一次去云南自由行，这份攻略请收好", "age_minutes": 45, "suggested": true,
       "paragraphs": [
         "云南地方大，第一次去最容易犯的错，就是把行程排得太满。",
         "建议以昆明、大理、丽江为主线，每个地方至少留出两天，慢慢走才能看到风景。"
       ],
       "images": ["yunnan-lake.png", "yunnan-town.png"]},
      {"title": "周末带孩子去哪儿玩？城郊这几个地方人少景美", "age_minutes": 300,
       "paragraphs": [
         "周末想带孩子出门，又怕景区人挤人？不妨把目光放到城郊。",
         "城北的湿地公园有大片芦苇和观鸟台，孩子可以拿着望远镜找白鹭。",
         "往西半小时车程的果园正赶上采摘季，亲手摘下的橘子格外甜。"
       ],
       "images": ["wetland.png", "orchard.png"]}
    ]},
    {"id": "45c48cce2e2d7fbdea1afc51c7c6ad26", "name": "数码小达人", "articles": [
      {"title": "手机电量掉得快？先检查一下这几个设置", "age_minutes": 90,
       "paragraphs": [
         "新买的手机没用多久，续航就大不如前？先别急着换电池。",
         "打开电池设置，看看哪些应用在后台耗电最多，把不常用的应用关掉后台刷新。",
         "屏幕亮度调成自动，息屏时间改为三十秒，一天下来能多出不少电量。"
       ],
       "images": ["battery-settings.png", "screen-brightness.png"]},
      {"title": "旧电脑别急着卖，加一根内存条就能再战三年", "age_minutes": 600,
       "paragraphs": [
         "家里的旧电脑开机慢、打开网页卡顿，很多时候只是内存不够用了。",
         "查清主板支持的内存型号，加一根同规格的内存条，再把机械硬盘换成固态硬盘，日常办公完全够用。"
       ],
       "images": ["old-laptop.png"]}
    ]},
    {"id": "d3d9446802a44259755d38e6d163e820", "name": "暂停更新的作者", "articles": []}
  ],
  "update": {"version": "1.0"}
})json";

// The same account alone, with no authors; main falls back to it when neither --demo nor
// --scenario is given.
constexpr const char* kMinimalJson = R"json({
  "accounts": [
    {"user": "demo", "password": "lumvarra", "screen_name": "鹿鸣小编", "session": "sandbox-session"}
  ]
})json";

}  // namespace

// Each call parses the text anew with parse_scenario, the same reader main uses for a --scenario
// file.
std::shared_ptr<const Scenario> demo_scenario() { return parse_scenario(kDemoJson); }

std::shared_ptr<const Scenario> minimal_scenario() { return parse_scenario(kMinimalJson); }

}  // namespace lv::sandbox
