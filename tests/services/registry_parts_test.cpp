// The pieces of the registry that decide what a request means, on their own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "lenient_server.hpp"
#include "raw_query.hpp"
#include "registry_routes.hpp"
#include "registry_store.hpp"
#include "service_process.hpp"
#include "store_address.hpp"
#include "title_digest.hpp"

namespace lv::services {
namespace {

// Only exactly 32 lowercase hex digits are accepted. The cases cover upper case, 31 and 33 digits,
// a non-hex 'g', a percent escape that would decode to a digit, blanks and the empty string.
TEST(RegistryParts, TitleKeyIsExactly32LowercaseHexDigits) {
  struct Case {
    std::string key;
    bool ok;
  };
  const Case cases[] = {
      {"0123456789abcdef0123456789abcdef", true},
      {"0123456789ABCDEF0123456789abcdef", false},  // upper case
      {"0123456789abcdef0123456789abcde", false},   // 31
      {"0123456789abcdef0123456789abcdef0", false}, // 33
      {"0123456789abcdeg0123456789abcdef", false},
      {"%30123456789abcdef0123456789abcde", false},
      {std::string(32, ' '), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_title_key(c.key), c.ok) << c.key;
}

// The cases require the first part to be the bytes after "data=", exactly as sent, and the second
// the text after the final "&qq=". A remark may hold "&", "=", "?" and "&qq=". The two parameters
// may come in either order, and a missing one gives no value.
TEST(RegistryParts, FeedbackQueryKeepsRawBytesAndSplitsAtTheLastContact) {
  struct Case {
    std::string query;
    bool found;
    std::string data, qq;
  };
  const Case cases[] = {
      {"data=hello&qq=12345", true, "hello", "12345"},
      {"data=%E4%BD%A0%20x&qq=1", true, "%E4%BD%A0%20x", "1"},  // not decoded
      {"data=a&b=c?d&qq=9", true, "a&b=c?d", "9"},               // "&", "=" and "?" in the remark
      {"data=x&qq=1&qq=2", true, "x&qq=1", "2"},                 // remark holding "&qq="
      {"data=only remark&qq=", true, "only remark", ""},
      {"data=&qq=555", true, "", "555"},
      {"qq=7&data=late", true, "late", "7"},
      {"data=no contact", false, "", ""},
      {"qq=1", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto parts = split_feedback_query(c.query);
    ASSERT_EQ(parts.has_value(), c.found) << c.query;
    // ASSERT_EQ has already checked has_value against the case, so a case that is not found has
    // nothing more to compare.
    if (!parts) continue;
    EXPECT_EQ(parts->first, c.data) << c.query;
    EXPECT_EQ(parts->second, c.qq) << c.query;
  }
}

// raw_param matches only the whole name. "titles=1" holds no "title" parameter, a bare "title"
// gives "", and the first of two "title" gives "abc". Its value keeps later "=" signs and does not
// decode them.
TEST(RegistryParts, RawParamTakesTheTextAfterTheFirstEqualsSign) {
  EXPECT_EQ(raw_param("service=https://h/p/?redirect_url=L3A==", "service"), "https://h/p/?redirect_url=L3A==");
  EXPECT_EQ(raw_param("a=1&title=abc&title=def", "title"), "abc");
  EXPECT_EQ(raw_param("titles=1&title", "title"), "");
  EXPECT_FALSE(raw_param("titles=1", "title").has_value());
  // By default "+" becomes a blank, while the malformed escapes "%zz" and a trailing "%4" are kept
  // literally. Passing false keeps "+" as it is.
  EXPECT_EQ(percent_decode("a%20b+c%zz%4"), "a b c%zz%4");
  EXPECT_EQ(percent_decode("a+b", false), "a+b");
  EXPECT_EQ(percent_encode("a b/中"), "a%20b%2F%E4%B8%AD");
}

TEST(RegistryParts, RequestLineMendingEscapesOnlyTheExtraQuestionMarks) {
  std::string original;
  // The first "?" still separates path from query, each later one becomes "%3F", and the trailing
  // "\r" is kept. original receives the target as it stood, unescaped.
  EXPECT_EQ(escape_extra_question_marks("GET /a?b=1?c=2? HTTP/1.1\r", original), "GET /a?b=1%3Fc=2%3F HTTP/1.1\r");
  EXPECT_EQ(original, "/a?b=1?c=2?");
  // Lines that the library reads well stay as they are and keep no original.
  for (const char* line : {"GET /a?b=1 HTTP/1.1\r", "GET /plain HTTP/1.1", "garbage", "GET  HTTP/1.1", ""}) {
    EXPECT_EQ(escape_extra_question_marks(line, original), line);
    EXPECT_TRUE(original.empty()) << line;
  }
}

TEST(RegistryParts, StoreIsIdempotentKeepsFeedbackBytesAndHonoursCaps) {
  testing::TempDir dir;
  // Caps of 3 titles and 2 feedback rows are small enough to see eviction after a few inserts.
  RegistryStore store((dir.path() / "r.sqlite").string(), {.max_titles = 3, .max_feedback = 2});
  const std::string k1(32, 'a'), k2(32, 'b'), k3(32, 'c'), k4(32, 'd');
  // add_title returns true only when the key is new, so the repeat on the next line returns false
  // and stores nothing.
  EXPECT_TRUE(store.add_title(k1, "p"));
  EXPECT_FALSE(store.add_title(k1, "p"));
  EXPECT_TRUE(store.contains(k1));
  EXPECT_FALSE(store.contains(k2));
  for (const auto& k : {k2, k3, k4}) store.add_title(k, "p");
  EXPECT_EQ(store.recent_titles(10).size(), 3u);
  // After k2, k3 and k4 the cap of 3 is reached, and k1, inserted first, is the one evicted.
  EXPECT_FALSE(store.contains(k1));  // the oldest goes first
  EXPECT_TRUE(store.contains(k4));

  // The length argument is needed: built from the literal alone, the string would end at the zero
  // byte.
  const std::string binary("\xff\x00\xd6\xd0", 4);  // not UTF-8, with a zero byte
  store.add_feedback(binary, "", "1.2.3.4");
  store.add_feedback("b", "2", "p");
  store.add_feedback("c", "3", "p");
  // Three rows went into a store capped at 2, so the binary row, the oldest, is gone, and rows
  // come back newest first.
  const auto rows = store.recent_feedback(10);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].data, "c");
  EXPECT_EQ(rows[1].data, "b");

  // Without caps the binary row survives, and each byte, the zero byte included, must come back
  // unchanged.
  RegistryStore unlimited((dir.path() / "u.sqlite").string());
  unlimited.add_feedback(binary, "", "1.2.3.4");
  const auto kept = unlimited.recent_feedback(1);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].data, binary);
  EXPECT_EQ(kept[0].qq, "");
  EXPECT_EQ(kept[0].peer, "1.2.3.4");
}

// register_title answers through a callback, possibly on another thread, which is why both
// counters are atomic.
TEST(RegistryParts, RegistrationsArrivingTogetherShareCommitsAndEachIsAnsweredAfterItsOwn) {
  testing::TempDir dir;
  RegistryStore store((dir.path() / "r.sqlite").string());
  constexpr int kCount = 500;
  std::atomic<int> answered{0}, visible{0};
  for (int i = 0; i < kCount; ++i) {
    char key[40];
    // "%032x" pads i to 32 lowercase hex digits, e.g. 42 becomes 30 zeros followed by "2a", so
    // every key passes is_title_key.
    std::snprintf(key, sizeof key, "%032x", i);
    // The key is copied into the lambda because the buffer is reused on the next iteration.
    store.register_title(key, "p", [&, k = std::string(key)](StoreAnswer a) {
      // Committed before the answer: the key is already there.
      if (a == StoreAnswer::yes && store.contains(k)) ++visible;
      ++answered;
    });
  }
  // This polls for up to 10000 ms, about 10 seconds, for all answers before asserting.
  for (int waited = 0; answered < kCount && waited < 10000; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(answered, kCount);
  EXPECT_EQ(visible, kCount);
  // Fewer than 50 commits for 500 registrations means at least 10 registrations share a commit on
  // average.
  EXPECT_LT(store.commits(), 50u);  // one fsync each would be 500
  EXPECT_EQ(store.title_count(), static_cast<std::size_t>(kCount));
}

TEST(RegistryParts, KeysSharingTheirFirstDigitsDoNotSlowChecksDown) {
  // Keys are chosen by clients; many alike in front must not end up in one
  // bucket of the in-memory index. Checks of such keys are timed against
  // checks of as many keys spread like real digests.
  testing::TempDir dir;
  constexpr int kCount = 20000;
  const auto lookups = [&](const char* name, auto make_key) {
    // Each run has its own database file, so the two key sets never meet.
    RegistryStore store((dir.path() / name).string());
    std::vector<std::string> keys;
    std::atomic<int> answered{0};
    for (int i = 0; i < kCount; ++i) {
      keys.push_back(make_key(i));
      store.register_title(keys.back(), "p", [&](StoreAnswer) { ++answered; });
    }
    for (int waited = 0; answered < kCount && waited < 60000; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(answered, kCount);
    // Only the lookups are timed, since registration time would hide the cost of the index.
    const auto t0 = std::chrono::steady_clock::now();
    int found = 0;
    // Five rounds of 20000 checks lengthen the measured span so timer noise matters less.
    for (int round = 0; round < 5; ++round)
      for (const auto& k : keys) found += store.contains(k) ? 1 : 0;
    EXPECT_EQ(found, 5 * kCount);
    return std::chrono::steady_clock::now() - t0;
  };
  const auto alike = lookups("alike.sqlite", [](int i) {
    char key[40];
    // The first 16 digits are always "0000000000000007", and i fills the last 16. For example, 255
    // gives that prefix followed by "00000000000000ff".
    std::snprintf(key, sizeof key, "%016x%016x", 7, i);
    return std::string(key);
  });
  const auto spread = lookups("spread.sqlite", [](int i) {
    // Multiplying scatters consecutive indices over all 64 bits, so leading digits differ between
    // neighbouring keys.
    std::uint64_t x = static_cast<std::uint64_t>(i) * 0x9e3779b97f4a7c15ULL;
    char key[40];
    std::snprintf(key, sizeof key, "%016llx%016llx", static_cast<unsigned long long>(x),
                  static_cast<unsigned long long>(x ^ 0xabcdefULL));
    return std::string(key);
  });
  // Alike keys may be up to ten times slower, plus 100 ms of slack for when both runs are very
  // fast.
  EXPECT_LT(alike, 10 * spread + std::chrono::milliseconds(100));
}

TEST(RegistryParts, TitleSetAgreesWithAnOrderedSetThroughGrowthAndRemovals) {
  // Digests (the all-zero one among them) inserted and removed at random:
  // removals shift later members of probe runs, also runs that wrap around
  // the end of a small table, and the table grows on the way.
  const auto digest = [](unsigned n) {
    TitleDigest d{};
    // Byte i takes bits 8i to 8i+7 of n and the other bytes stay zero. For example, n = 0x0102
    // gives d[0] = 0x02 and d[1] = 0x01.
    for (std::size_t i = 0; i < 4; ++i) d[i] = static_cast<std::uint8_t>(n >> (8 * i));
    return d;
  };
  // With 7 possible digests inserts and erases hit the same few slots constantly. With 600, the
  // set must grow. Seeding with the count makes each run repeatable.
  for (const unsigned keys : {7u, 40u, 600u}) {
    TitleSet set;
    std::set<TitleDigest> reference;
    std::mt19937 random(keys);
    for (int step = 0; step < 100000; ++step) {
      const auto d = digest(random() % keys);
      switch (random() % 3) {
        // insert must report newness the same way std::set does: true only when the digest was
        // absent.
        case 0: ASSERT_EQ(set.insert(d), reference.insert(d).second) << keys << " " << step; break;
        case 1: ASSERT_EQ(set.erase(d), reference.erase(d) == 1) << keys << " " << step; break;
        default: ASSERT_EQ(set.contains(d), reference.contains(d)) << keys << " " << step;
      }
      // Size is compared after every step, so a lost or duplicated member shows at the step that
      // caused it.
      ASSERT_EQ(set.size(), reference.size()) << keys << " " << step;
    }
  }
}

TEST(RegistryParts, RememberedTitlesRecallOnlyWhatWasRememberedAndStayBounded) {
  // The test reads slots() rather than assuming 1000, since the slot count may differ from the
  // argument.
  RememberedTitles known(1000);
  const auto key = [](int i) {
    char k[40];
    std::snprintf(k, sizeof k, "%032x", i);
    return std::string(k);
  };
  known.remember(key(1));
  // A string that is not a title key is not kept, so it is not recalled later.
  known.remember("not a key");
  EXPECT_TRUE(known.recalls(key(1)));
  EXPECT_FALSE(known.recalls(key(2)));
  EXPECT_FALSE(known.recalls("not a key"));
  // This is 32 characters long but not hex, so it is never recalled.
  EXPECT_FALSE(known.recalls(std::string(32, 'g')));
  // Far more titles than slots: older ones are forgotten, never more kept
  // than there are slots, and the newest is always recalled.
  const std::size_t slots = known.slots();
  for (int i = 0; i < 20000; ++i) {
    known.remember(key(i));
    ASSERT_TRUE(known.recalls(key(i))) << i;
  }
  std::size_t recalled = 0;
  for (int i = 0; i < 20000; ++i) recalled += known.recalls(key(i)) ? 1 : 0;
  EXPECT_EQ(known.slots(), slots);
  EXPECT_LE(recalled, slots);
  // At least a quarter of the slots must still hold titles that can be recalled, so forgetting is
  // not wholesale.
  EXPECT_GT(recalled, slots / 4);
}

TEST(RegistryParts, RedisAddressIsHostPortAndDatabase) {
  struct Case {
    std::string text;
    bool ok;
    std::string host;
    int port, db;
  };
  const Case cases[] = {
      {"redis://10.0.0.5:6380/2", true, "10.0.0.5", 6380, 2},
      {"redis://127.0.0.1", true, "127.0.0.1", 6379, 0},
      {"redis://[::1]:7000", true, "::1", 7000, 0},
      {"redis://h:0", false, "", 0, 0},
      {"redis://h:6379/x", false, "", 0, 0},
      {"redis://:6379", false, "", 0, 0},
      {"http://h:6379", false, "", 0, 0},
  };
  for (const auto& c : cases) {
    const auto a = parse_redis_address(c.text);
    ASSERT_EQ(a.has_value(), c.ok) << c.text;
    if (!a) continue;
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->port, c.port);
    EXPECT_EQ(a->db, c.db);
  }
}

}  // namespace
}  // namespace lv::services
