// rcfsort against a plain transcription of its quicksort that compares the
// records in place, on random, sorted and equal-key record files; and the
// order it computes from key ranks against the same quicksort on the ranks,
// both when the plain run finishes and when the tree-answered run does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytes.h"
#include "platform/platform.h"
#include "rules/internal.h"
#include "tests/support/support.h"

namespace {

using Rec = std::string;  // raw record bytes

// Parallel arrays with one entry per key, the most significant first. A positive length means a
// text key of that many bytes; a length of 0 means a 16-bit integer at the offset.
struct Keys {
  std::vector<int> off, len;
};

int cmp_ref(const Rec& a, const Rec& b, const Keys& k, int dir) {
  for (size_t i = 0; i < k.off.size(); ++i) {
    int c;
    if (k.len[i] > 0) {
      // The zeroed buffers end a key that fills its field without a NUL, so strcmp stops there.
      // This holds for keys of up to 63 bytes.
      char ta[64] = {}, tb[64] = {};
      std::memcpy(ta, a.data() + k.off[i], k.len[i]);
      std::memcpy(tb, b.data() + k.off[i], k.len[i]);
      c = std::strcmp(ta, tb);
    } else {
      auto v = [&](const Rec& r) { return platform::le::get_i16(r, static_cast<std::size_t>(k.off[i])); };
      // Both values are widened to int, so the difference of two 16-bit numbers cannot overflow.
      c = v(a) - v(b);
    }
    if (c != 0) return (c < 0 ? -1 : 1) * dir;
  }
  return 0;
}

// The quicksort as written: the pivot is compared where it lies, at `last`.
void ref_sort(std::vector<Rec>& r, long first, long last, const Keys& k, int dir) {
  if (first >= last) return;
  // Applies from four records up. Equal ends are swapped too, so records with equal keys change
  // places. Their final order depends on every step here, which is why the steps must not be
  // tidied up.
  if (last - first > 2 && cmp_ref(r[first], r[last], k, dir) <= 0) std::swap(r[first], r[last]);
  long i = first, j = last;
  do {
    while (i < j && cmp_ref(r[i], r[last], k, dir) <= 0) ++i;
    while (j > i && cmp_ref(r[j], r[last], k, dir) >= 0) --j;
    // The pivot stays at last during the loop: j starts there, compares equal and steps down
    // before any swap, so comparing with r[last] keeps meaning the same record.
    if (i < j) std::swap(r[i], r[j]);
  } while (i < j);
  std::swap(r[i], r[last]);
  // The two ranges do not overlap, so which one is sorted first makes no difference to the result.
  if (i - first < last - i) {
    ref_sort(r, first, i - 1, k, dir);
    ref_sort(r, i + 1, last, k, dir);
  } else {
    ref_sort(r, i + 1, last, k, dir);
    ref_sort(r, first, i - 1, k, dir);
  }
}

std::string join(const std::vector<Rec>& r) {
  std::string s;
  for (const Rec& x : r) s += x;
  return s;
}

// Sorts the records in a file with rcfsort; returns the file afterwards.
std::string file_sort(const std::vector<Rec>& recs, int size, long first, long last,
                      const Keys& k, int dir, int* result = nullptr) {
  testsupport::write_file("SORT.$$$", join(recs));
  int h = platform::open("SORT.$$$", platform::Open::readwrite);
  EXPECT_GE(h, 0);
  // first and last are record numbers, both included. An empty file is passed as 0 and -1.
  int r = rules::rcfsort(h, dir, first, last, size, static_cast<int>(k.off.size()), k.off.data(),
                         k.len.data());
  if (result) *result = r;
  platform::close(h);
  return testsupport::read_file("SORT.$$$");
}

// Packaging records: name field, section, id, the part field all blanks.
Rec pk_record(const std::string& name, int16_t sect, int16_t id) {
  using namespace rules;
  Rec r(kPkrecSize, ' ');
  // "U1" becomes U, 1, NUL and five blanks; a name of eight characters fills the field and has no
  // NUL.
  for (size_t i = 0; i < 8; ++i)
    r[kPkrecRefd + i] = i < name.size() ? name[i] : (i == name.size() ? '\0' : ' ');
  platform::le::put_i16(r, kPkrecSect, sect);
  platform::le::put_i16(r, kPkrecCinv, id);
  return r;
}

// The id is not a key. It numbers the records, so two with equal keys can still be told apart in
// the sorted file.
const Keys kPkKeys{{rules::kPkrecRefd, rules::kPkrecSect}, {8, 0}};

std::vector<Rec> random_pk(std::mt19937& g, int n, int names, int sects) {
  std::vector<Rec> v;
  std::uniform_int_distribution<int> dn(0, names - 1), ds(-sects, sects);
  for (int i = 0; i < n; ++i) {
    std::string name = "U" + std::to_string(dn(g));
    if (i % 7 == 0) name = "u" + name;                 // lower case sorts after
    // Overrides the line above where both apply, as for record 0, which is named ZZZZZZZZ.
    if (i % 11 == 0) name = std::string(8, 'Z');       // full field, no NUL
    v.push_back(pk_record(name, static_cast<int16_t>(ds(g) * 1000), static_cast<int16_t>(i)));
  }
  return v;
}

TEST(Rcfsort, MatchesTheQuicksortOnRandomAndEqualKeys) {
  testsupport::ScratchDir dir;
  std::mt19937 g(7);
  for (int round = 0; round < 300; ++round) {
    int n = round % 60;
    int names = 1 + round % 9;  // 1: every record has the same name
    int sects = round % 4;      // 0: every section equal
    std::vector<Rec> recs = random_pk(g, n, names, sects);
    int dir = round % 3 == 0 ? -1 : 1;
    std::vector<Rec> want = recs;
    ref_sort(want, 0, n - 1, kPkKeys, dir);
    // Whole files are compared, ids included, so a result that is sorted but leaves equal keys in
    // another order fails.
    ASSERT_EQ(join(want), file_sort(recs, 27, 0, n - 1, kPkKeys, dir))
        << "round " << round << " n " << n;
  }
}

TEST(Rcfsort, MatchesTheQuicksortOnSortedReversedAndLargeFiles) {
  testsupport::ScratchDir dir;
  std::mt19937 g(11);
  // Three records stay just below the size at which the ends are swapped first, and four reach it.
  for (int n : {3, 4, 5, 100, 1000}) {
    std::vector<Rec> base = random_pk(g, n, 50, 3);
    std::vector<Rec> sorted = base;
    ref_sort(sorted, 0, n - 1, kPkKeys, 1);
    std::vector<Rec> reversed(sorted.rbegin(), sorted.rend());
    std::vector<Rec> equal(n, pk_record("U1", 1, 0));
    for (int i = 0; i < n; ++i) equal[i] = pk_record("U1", 1, static_cast<int16_t>(i));
    for (const auto* input : {&base, &sorted, &reversed, &equal}) {
      for (int dir : {1, -1}) {
        std::vector<Rec> want = *input;
        ref_sort(want, 0, n - 1, kPkKeys, dir);
        ASSERT_EQ(join(want), file_sort(*input, 27, 0, n - 1, kPkKeys, dir)) << "n " << n;
      }
    }
  }
}

// The quicksort as written, over ranks, carrying the record indices.
void ref_rank_sort(std::vector<std::pair<int32_t, int32_t>>& r, long first, long last) {
  if (first >= last) return;
  if (last - first > 2 && r[first].first <= r[last].first) std::swap(r[first], r[last]);
  // A copy of the pivot's rank will do, as the pivot itself does not move until the loop is over.
  const int32_t p = r[last].first;
  long i = first, j = last;
  do {
    while (i < j && r[i].first <= p) ++i;
    while (j > i && r[j].first >= p) --j;
    if (i < j) std::swap(r[i], r[j]);
  } while (i < j);
  std::swap(r[i], r[last]);
  if (i - first < last - i) {
    ref_rank_sort(r, first, i - 1);
    ref_rank_sort(r, i + 1, last);
  } else {
    ref_rank_sort(r, i + 1, last);
    ref_rank_sort(r, first, i - 1);
  }
}

TEST(Rcfsort, OrderFromRanksMatchesTheQuicksortInEveryShape) {
  std::mt19937 g(13);
  enum Shape { kRandom, kSorted, kReversed, kOrganPipe, kSawtooth, kFewSwapped };
  for (int n : {1, 2, 3, 4, 7, 64, 700, 3000}) {
    for (int distinct : {1, 2, 5, n / 3 + 1, n}) {
      for (Shape shape : {kRandom, kSorted, kReversed, kOrganPipe, kSawtooth, kFewSwapped}) {
        std::uniform_int_distribution<int> d(0, distinct - 1);
        std::vector<int32_t> ranks(static_cast<std::size_t>(n));
        for (int32_t& r : ranks) r = d(g);
        if (shape != kRandom) std::sort(ranks.begin(), ranks.end());
        if (shape == kReversed) std::reverse(ranks.begin(), ranks.end());
        // Turns the upper half round: 1 2 3 4 becomes 1 2 4 3, rising and then falling.
        if (shape == kOrganPipe) std::reverse(ranks.begin() + n / 2, ranks.end());
        // Replaces the drawn ranks altogether. One distinct value is raised to two, giving 0 1 0
        // 1, as otherwise all ranks would be equal.
        if (shape == kSawtooth)
          for (int i = 0; i < n; ++i) ranks[i] = i % std::max(distinct, 2);
        if (shape == kFewSwapped && n > 1)
          for (int k = 0; k < n / 50 + 1; ++k) std::swap(ranks[g() % n], ranks[g() % n]);
        std::vector<std::pair<int32_t, int32_t>> want;
        for (int i = 0; i < n; ++i) want.push_back({ranks[i], i});
        ref_rank_sort(want, 0, n - 1);
        std::vector<int32_t> want_order;
        for (const auto& w : want) want_order.push_back(w.second);
        // The budget may change how the order is found but not the order itself, so one expected
        // result serves all three values.
        for (long budget : {-1L, 0L, 25L})
          ASSERT_EQ(want_order, rules::quicksort_order(ranks, budget))
              << "n " << n << " distinct " << distinct << " shape " << shape << " budget " << budget;
      }
    }
  }
}

TEST(Rcfsort, TextKeysEndAtTheirNulAndCompareUnsigned) {
  testsupport::ScratchDir dir;
  // One 8-byte text key: bytes after a NUL do not count; bytes above 127
  // sort after letters. A long second key (over 16 folded bytes) as well.
  const Keys one{{0}, {8}};
  // The second key covers bytes 8 to 17 and so takes in the record number stored in the last byte,
  // unless a NUL ends the key earlier.
  const Keys wide{{0, 8}, {8, 10}};
  std::mt19937 g(3);
  std::uniform_int_distribution<int> b(0, 5);
  const char alphabet[] = {'\0', 'A', 'a', '\x90', 'B', ' '};
  for (int round = 0; round < 200; ++round) {
    int n = 1 + round % 40;
    std::vector<Rec> recs;
    for (int i = 0; i < n; ++i) {
      Rec r(18, ' ');
      for (int c = 0; c < 18; ++c) r[c] = alphabet[b(g)];
      r[17] = static_cast<char>(i);
      recs.push_back(r);
    }
    const Keys& k = round % 2 ? one : wide;
    std::vector<Rec> want = recs;
    ref_sort(want, 0, n - 1, k, 1);
    ASSERT_EQ(join(want), file_sort(recs, 18, 0, n - 1, k, 1)) << "round " << round;
  }
}

TEST(Rcfsort, SortsOnlyTheGivenRangeAndWorksInTheFileWithoutMemory) {
  testsupport::ScratchDir dir;
  std::mt19937 g(5);
  std::vector<Rec> recs = random_pk(g, 40, 4, 2);
  std::vector<Rec> want = recs;
  // Records 0 to 4 and 31 to 39 must stay where they are, which the comparison of the whole file
  // also checks.
  ref_sort(want, 5, 30, kPkKeys, 1);
  EXPECT_EQ(join(want), file_sort(recs, 27, 5, 30, kPkKeys, 1));

  platform::faults().alloc_budget = 0;
  std::string got = file_sort(recs, 27, 5, 30, kPkKeys, 1);
  // These tests have no fixture to lift the fault, so it would otherwise carry over into the tests
  // that follow in the same process.
  platform::reset_faults();
  EXPECT_EQ(join(want), got);
}

TEST(Rcfsort, RefusesRecordsTheFileDoesNotHoldAndKeysOutsideTheRecord) {
  testsupport::ScratchDir dir;
  std::vector<Rec> recs(3, pk_record("U1", 1, 0));
  int r = 0;
  // Records 0 to 5 would be six, but the file holds three. The call has to refuse before it moves
  // anything, so the file is compared as well.
  std::string got = file_sort(recs, 27, 0, 5, kPkKeys, 1, &r);
  EXPECT_EQ(-1, r);
  EXPECT_EQ(join(recs), got);
  // The key would end at 20 + 8 = 28, one byte past the 27-byte record.
  const Keys outside{{20}, {8}};
  file_sort(recs, 27, 0, 2, outside, 1, &r);
  EXPECT_EQ(-1, r);
}

}  // namespace
