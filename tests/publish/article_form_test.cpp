#include "publish/article_form.hpp"

#include <gtest/gtest.h>

#include <map>

#include "core/gbk.hpp"

namespace lv {
namespace {

// Uploads answer from a table (missing addresses fail) and are recorded in call order.
struct FakeUploads {
  std::map<Text, Text> ids;
  std::vector<Text> calls;
  ImageUploader uploader() {
    return [this](const Text& address) {
      calls.push_back(address);
      const auto it = ids.find(address);
      return it == ids.end() ? Text() : it->second;
    };
  }
};

Text para(const Text& p) { return "<p>" + p + "</p><br>"; }
Text img(const Text& id) { return image_block(id, "B"); }
Text cover(int n, const Text& id) { return cover_entry(n, id, "C"); }

TEST(ArticleForm, Templates) {
  EXPECT_EQ(image_block("abc", "p1.example"),
            "<p><br></p><div class=\"pgc-img\"><img class=\"\" src=\"http://p1.example/large/pgc-image/abc\" "
            "data-ic=\"false\" data-ic-uri=\"\" data-height=\"411\" data-width=\"557\" image_type=\"1\" "
            "web_uri=\"pgc-image/abc\" img_width=\"557\" img_height=\"411\"><p class=\"pgc-img-caption\"></p></div>");
  EXPECT_EQ(cover_entry(2, "abc", "p3.example"),
            "{\"id\":2,\"url\":\"https://p3.example/list/pgc-image/abc\",\"uri\":\"pgc-image/abc\","
            "\"origin_uri\":\"pgc-image/abc\",\"ic_uri\":\"\",\"thumb_width\":1024,\"thumb_height\":714}");
}

TEST(ArticleForm, SplitAtMarks) {
  const struct {
    Text in;
    std::vector<Text> pieces;
  } cases[] = {
      {"a*----**----*b", {"a", "b"}},
      {"a*----**----**----**----*b", {"a", "b"}},
      {"*----*a", {"", "a"}},
      {"a*----*", {"a"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_at_marks(c.in), c.pieces) << c.in;
}

TEST(ArticleForm, BodyInterleavesParagraphsAndUploadedPictures) {
  FakeUploads up;
  up.ids = {{"u1", "i1"}, {"u2", "i2"}, {"u3", "i3"}};
  const struct {
    Text content, images, body, covers;
  } cases[] = {
      // A doubled separator between two paragraphs gives no empty block.
      {"p1*----**----*p2", "u1*----*", para("p1") + img("i1") + para("p2"), "[" + cover(1, "i1") + "]"},
      // More pictures than paragraphs: the extra pictures follow; three covers.
      {"p1*----*p2", "u1*----*u2*----*u3*----*", para("p1") + img("i1") + para("p2") + img("i2") + img("i3"),
       "[" + cover(1, "i1") + "," + cover(2, "i2") + "," + cover(3, "i3") + "]"},
      // An images text starting with the separator: the empty first picture is skipped in the body.
      {"p1*----*p2", "*----*u2*----*", para("p1") + para("p2") + img("i2"), "[]"},
      // A failed upload leaves no trace in the body; an empty paragraph still gives its two tags.
      {"*----*p2", "bad*----*u2*----*", para("") + para("p2") + img("i2"), "[]"},
  };
  for (const auto& c : cases) {
    const auto html = build_article_html(c.content, c.images, up.uploader(), "B", "C");
    EXPECT_EQ(html.body, c.body) << c.content << " / " << c.images;
    EXPECT_EQ(html.covers, c.covers) << c.content << " / " << c.images;
  }
}

TEST(ArticleForm, CoversTakeTheFirstThreeUploadsThatWork) {
  FakeUploads up;
  up.ids = {{"u2", "i2"}, {"u4", "i4"}, {"u5", "i5"}, {"u6", "i6"}};
  auto html = build_article_html("p", "u1*----*u2*----*u3*----*u4*----*u5*----*u6*----*", up.uploader(), "B", "C");
  EXPECT_EQ(html.covers, "[" + cover(1, "i2") + "," + cover(2, "i4") + "," + cover(3, "i5") + "]");
  // Body pass: all six; cover pass: up to the third success.
  EXPECT_EQ(up.calls, (std::vector<Text>{"u1", "u2", "u3", "u4", "u5", "u6", "u1", "u2", "u3", "u4", "u5"}));

  // Three or more pictures of which only two upload: two covers, numbered 1 and 2.
  up.calls.clear();
  html = build_article_html("p", "u1*----*u2*----*u3*----*u4*----*", up.uploader(), "B", "C");
  EXPECT_EQ(html.covers, "[" + cover(1, "i2") + "," + cover(2, "i4") + "]");
}

TEST(ArticleForm, OneOrTwoPicturesGiveOneCoverFromTheFirst) {
  FakeUploads up;
  up.ids = {{"u1", "i1"}, {"u2", "i2"}};
  auto html = build_article_html("p", "u1*----*u2*----*", up.uploader(), "B", "C");
  EXPECT_EQ(html.covers, "[" + cover(1, "i1") + "]");
  EXPECT_EQ(up.calls, (std::vector<Text>{"u1", "u2", "u1"}));  // the first picture is uploaded again

  // The first picture fails: no cover entry with an empty id, an empty list instead.
  html = build_article_html("p", "bad*----*u2*----*", up.uploader(), "B", "C");
  EXPECT_EQ(html.covers, "[]");
}

TEST(ArticleForm, FormIsByteExact) {
  const Text form = build_article_form(G("标题 a_b~c-d.e"), "<p>x</p>", "[]");
  EXPECT_EQ(form,
            "article_type=0"
            "&title=%E6%A0%87%E9%A2%98%20a%5Fb%7Ec-d.e"
            "&content=%3Cp%3Ex%3C%2Fp%3E"
            "&activity_tag=0&title_id=0981949732083_7143842145992688&claim_origin=0&article_ad_type=3"
            "&add_third_title=0&recommend_auto_analyse=0&tag=&article_label=&is_fans_article=0"
            "&quote_hot_spot=0&govern_forward=0&push_status=0&push_android_title=&push_android_summary="
            "&push_ios_summary=&timer_status=0&timer_time=&column_chosen=0&pgc_id=0&qy_self_recommendation=0"
            "&pgc_feed_covers=%5B%5D&need_pay=0&from_diagnosis=0&save=1");
}

TEST(ArticleForm, HeaderBlocks) {
  EXPECT_EQ(submission_headers(1234),
            "Connection: keep-alive\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n"
            "Accept: application/json, text/plain, */*\r\n"
            "Content-Type: application/x-www-form-urlencoded;charset=UTF-8\r\n"
            "Accept-Language: zh-CN,zh;q=0.9\r\nContent-Length: 1234");
  EXPECT_EQ(confirmation_headers(),
            "Connection: keep-alive\r\nUpgrade-Insecure-Requests: 1\r\n"
            "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8\r\n"
            "Accept-Language: zh-CN,zh;q=0.9");
}

TEST(ArticleForm, ReadingTheReply) {
  const struct {
    Text reply;
    bool accepted, confirm;
  } cases[] = {
      {R"({"code": 0, "message": "\u6210\u529f"})", true, false},
      {R"({"CODE": 0, "message": "\U6210\U529F"})", true, false},  // markers ignore letter case
      {R"({"code": 0, "message": "ok"})", false, false},           // the first marker alone is no success
      {R"({"code": 2222, "message": "need confirm"})", false, true},
      {R"({"code":0,"message":"\u6210\u529f"})", false, false},    // the markers carry the blank
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(submission_accepted(c.reply), c.accepted) << c.reply;
    EXPECT_EQ(confirmation_demanded(c.reply), c.confirm) << c.reply;
  }
  EXPECT_EQ(refusal_text(R"({"code": 7, "message": "\u53d1\u6587\u9891\u7387\u8fc7\u9ad8"})"), G("ERROR:发文频率过高"));
  EXPECT_EQ(refusal_text(R"({"code": 7, "message": "plain"})"), "ERROR:plain");
  EXPECT_EQ(refusal_text(R"({"code": 7})"), "ERROR:");
  EXPECT_EQ(refusal_text(""), "ERROR:");
}

}  // namespace
}  // namespace lv
