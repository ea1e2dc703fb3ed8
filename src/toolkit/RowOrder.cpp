#include "toolkit/RowOrder.h"

#include "toolkit/ErrorReport.h"
#include "toolkit/RecordSet.h"

#include <QDate>
#include <QString>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string_view>

namespace toolkit {

// ============================================================== dates

namespace {

// Past the end counts as no digit, so callers can probe any position without checking the length
// first.
int digitAt(QStringView text, qsizetype i) {
  if (i >= text.size()) return -1;
  const char16_t c = text[i].unicode();
  return c >= u'0' && c <= u'9' ? int(c - u'0') : -1;
}

// The number written by `count` digits at `from`, or -1.
int number(QStringView text, qsizetype from, int count) {
  int value = 0;
  for (int k = 0; k < count; ++k) {
    const int d = digitAt(text, from + k);
    if (d < 0) return -1;
    value = value * 10 + d;
  }
  return value;
}

bool slashAt(QStringView text, qsizetype i) { return i < text.size() && text[i] == QLatin1Char('/'); }

}  // namespace

// Accepts two forms at the start of the text, day/month/year (10 characters) and month/year (7
// characters). A month alone gets day 0: "05/2024" gives year 2024, month 5, day 0, length 7.
LeadingDate leadingDate(QStringView text) {
  LeadingDate date;
  // A digit right after the date would make it another number.
  auto endsThere = [&](qsizetype at) { return digitAt(text, at) < 0; };
  const int first = number(text, 0, 2);
  if (first < 0 || !slashAt(text, 2)) return date;
  const int second = number(text, 3, 2);
  // In "05/2024" the two digits at 3 also read as a number, 20; only a slash at 5 tells the full
  // form from month/year.
  if (second >= 0 && slashAt(text, 5)) {
    const int year = number(text, 6, 4);
    if (year > 0 && endsThere(10) && QDate::isValid(year, second, first)) return {year, second, first, 10};
    // With a second slash the text is never retried as month/year, so "31/02/2024" counts as
    // ordinary text.
    return date;
  }
  const int year = number(text, 3, 4);
  if (year > 0 && first >= 1 && first <= 12 && endsThere(7)) return {year, first, 0, 7};
  return date;
}

// ============================================================== collation

struct ReadingOrder::Collator {
  UCollator* collator = nullptr;
  std::vector<UChar> utf16;  // the UTF-8 texts' conversion, reused
  ~Collator() {
    // Null when ucol_open failed: the constructor throws, but this member is still destroyed.
    if (collator) ucol_close(collator);
  }
};

ReadingOrder::ReadingOrder() : collator_(std::make_unique<Collator>()) {
  UErrorCode status = U_ZERO_ERROR;
  collator_->collator = ucol_open("pt_BR", &status);
  if (U_FAILURE(status)) throw Error(QStringLiteral("Não foi possível preparar a ordem alfabética do português (%1).")
                                         .arg(QString::fromLatin1(u_errorName(status))));
  // Digit runs as numbers: proposal numbers and numbered names read in order.
  ucol_setAttribute(collator_->collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
}

ReadingOrder::~ReadingOrder() = default;

void ReadingOrder::appendCollationKey(QStringView text, std::string& out) const {
  const std::size_t at = out.size();
  const auto* source = reinterpret_cast<const UChar*>(text.utf16());
  const int32_t length = int32_t(text.size());
  // A first guess that usually avoids a second pass; 10 UTF-16 units get 46 bytes.
  std::size_t room = std::size_t(length) * 3 + 16;
  for (;;) {
    out.resize(at + room);
    const int32_t needed = ucol_getSortKey(collator_->collator, source, length,
                                           reinterpret_cast<uint8_t*>(out.data() + at), int32_t(room));
    if (needed <= int32_t(room)) {
      // The key ends in a zero byte, which a key of a longer text never has
      // there: without it, a key that is the start of another sorts first.
      out.resize(at + (needed > 0 ? std::size_t(needed - 1) : 0));
      return;
    }
    // ICU returns the full length even when the key did not fit, so the next round has enough
    // room.
    room = std::size_t(needed);
  }
}

void ReadingOrder::appendTextKey(QStringView text, std::string& out) const {
  if (text.isEmpty()) {
    // String comparison takes bytes as unsigned, so this one-byte key is larger than any key
    // starting with 1 or 2.
    out += '\xFF';
    return;
  }
  const LeadingDate date = leadingDate(text);
  if (!date.valid()) {
    out += '\x02';
    appendCollationKey(text, out);
    return;
  }
  out += '\x01';
  // Year first and always eight digits, so byte order is calendar order: 05/03/2024 becomes
  // 20240305, and 03/2024 becomes 20240300, ahead of every day of that month.
  const int ymd = date.year * 10000 + date.month * 100 + date.day;
  char when[8];
  for (int i = 7, v = ymd; i >= 0; --i, v /= 10) when[i] = char('0' + v % 10);
  out.append(when, 8);
  // What follows the date decides between texts with the same date.
  appendCollationKey(text.mid(date.length), out);
}

void ReadingOrder::appendTextKeyUtf8(std::string_view utf8, std::string& out) const {
  std::vector<UChar>& buffer = collator_->utf16;
  // UTF-16 never needs more units than UTF-8 has bytes, so this always fits. The buffer is shared
  // by all calls on this object, const ones too, so two threads must not use one object at once.
  if (buffer.size() < utf8.size() + 1) buffer.resize(utf8.size() + 1);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  // Malformed bytes read as U+FFFD, as QString::fromUtf8 reads them.
  u_strFromUTF8WithSub(buffer.data(), int32_t(buffer.size()), &length, utf8.data(), int32_t(utf8.size()), 0xFFFD,
                       nullptr, &status);
  if (U_FAILURE(status)) length = 0;
  appendTextKey(QStringView(reinterpret_cast<const char16_t*>(buffer.data()), length), out);
}

std::string ReadingOrder::textKey(QStringView text) const {
  std::string key;
  appendTextKey(text, key);
  return key;
}

// ============================================================== distinct values

namespace {

std::uint64_t hashNumber(double v) {
  if (v == 0) v = 0;  // -0 and 0 are one value
  std::uint64_t h = std::bit_cast<std::uint64_t>(v);
  // Small whole numbers have only zeros in their low bits (1.0 is 0x3FF0000000000000), and the
  // table's mask looks at low bits only. Without this mixing they would all start at slot 0.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

}  // namespace

// Numbers the distinct posted values in the order they first appear. Rows "b", null, "a", "b" give
// classOfRow 0, -1, 1, 0 and rowOfClass 0, 2.
DistinctValues distinctValues(const RecordSet& set, const Field& field) {
  DistinctValues out;
  const int rows = set.recordCount();  // none while closed; a load sorts before it opens
  const int column = field.index();
  const bool text = field.kind() == wire::FieldKind::String;
  out.classOfRow.assign(std::size_t(rows), -1);
  // Open addressing over class numbers; the table never fills past half.
  std::vector<std::int32_t> table(std::bit_ceil(std::size_t(rows) * 2 + 16), -1);
  // The size is a power of two, so the mask works as a modulo: 1000 rows ask for 2016 slots and
  // get 2048. The slots left free guarantee that every probe ends.
  const std::size_t mask = table.size() - 1;
  std::vector<std::string_view> texts;
  std::vector<double> numbers;
  for (int row = 0; row < rows; ++row) {
    std::size_t slot;
    if (text) {
      const std::optional<std::string_view> value = set.storedText(row, column);
      if (!value) continue;
      slot = std::hash<std::string_view>{}(*value) & mask;
      while (table[slot] >= 0 && texts[std::size_t(table[slot])] != *value) slot = (slot + 1) & mask;
      if (table[slot] < 0) {
        table[slot] = std::int32_t(texts.size());
        texts.push_back(*value);
        out.rowOfClass.push_back(row);
      }
    } else {
      const std::optional<double> value = set.storedNumber(row, column);
      if (!value) continue;
      slot = hashNumber(*value) & mask;
      while (table[slot] >= 0 && numbers[std::size_t(table[slot])] != *value) slot = (slot + 1) & mask;
      if (table[slot] < 0) {
        table[slot] = std::int32_t(numbers.size());
        numbers.push_back(*value);
        out.rowOfClass.push_back(row);
      }
    }
    out.classOfRow[std::size_t(row)] = table[slot];
  }
  return out;
}

// ============================================================== sorting

namespace {

// Rows by rank (0 first), stable; rank -1 rows last, in their order.
std::vector<int> byRank(const std::vector<int>& rankOfRow, int ranks) {
  // A counting sort: one bucket per rank, one for the -1 rows, and a leading zero so that the sums
  // become start positions. Ranks 1, -1, 0, 1 with two ranks give starts 0, 1, 3, 4 and the order
  // 2, 0, 3, 1.
  std::vector<int> start(std::size_t(ranks) + 2, 0);
  for (int rank : rankOfRow) ++start[std::size_t(rank < 0 ? ranks : rank) + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<int> order(rankOfRow.size());
  for (int row = 0; row < int(rankOfRow.size()); ++row) {
    const int rank = rankOfRow[std::size_t(row)];
    order[std::size_t(start[std::size_t(rank < 0 ? ranks : rank)]++)] = row;
  }
  return order;
}

std::vector<int> numbersSorted(const RecordSet& set, int column, bool descending) {
  const int rows = set.recordCount();
  std::vector<std::pair<double, int>> values;
  values.reserve(std::size_t(rows));
  std::vector<int> nulls;
  for (int row = 0; row < rows; ++row) {
    if (const std::optional<double> v = set.storedNumber(row, column))
      values.emplace_back(*v, row);
    else
      nulls.push_back(row);
  }
  if (descending)
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) {
      // std::sort is not stable, so the row number breaks ties and equal values keep row order in
      // this direction too.
      return a.first > b.first || (a.first == b.first && a.second < b.second);
    });
  else
    std::sort(values.begin(), values.end());
  std::vector<int> order;
  order.reserve(std::size_t(rows));
  for (const auto& v : values) order.push_back(v.second);
  order.insert(order.end(), nulls.begin(), nulls.end());
  return order;
}

}  // namespace

std::vector<int> sortedRows(const RecordSet& set, const Field& field, bool descending) {
  // An empty result is what the record set reads as the rows' own order.
  if (set.isEmpty()) return {};
  const bool handled = bool(field.onGetText);
  if (!handled && field.kind() != wire::FieldKind::String) return numbersSorted(set, field.index(), descending);

  // Texts and handled fields: one key per distinct value, all in one pool,
  // ranked, then the rows counted into their ranks' places.
  const DistinctValues distinct = distinctValues(set, field);
  const ReadingOrder reading;
  const std::size_t classes = distinct.rowOfClass.size();
  std::string pool;
  std::vector<std::uint32_t> ends(classes);
  for (std::size_t c = 0; c < classes; ++c) {
    const int row = distinct.rowOfClass[c];
    if (handled) {
      // The handler runs once per distinct stored value, on the first row holding it, and the
      // other rows share that key. The scope makes field reads answer for that row and is undone
      // even if the handler throws.
      RecordSet::RowScope scope(set, row);
      reading.appendTextKey(field.displayText(), pool);
    } else {
      reading.appendTextKeyUtf8(*set.storedText(row, field.index()), pool);
    }
    // Checked before the offset is stored, since a larger one would wrap in 32 bits.
    if (pool.size() > std::numeric_limits<std::uint32_t>::max())
      throw Error(QStringLiteral("Dados demais para ordenar pela coluna '%1'.").arg(field.displayLabel()));
    ends[c] = std::uint32_t(pool.size());
  }
  auto key = [&](std::size_t c) {
    const std::uint32_t begin = c ? ends[c - 1] : 0;
    return std::string_view(pool.data() + begin, ends[c] - begin);
  };
  // Most keys differ in their first eight bytes: those, as one number, decide
  // most comparisons without reading the pool.
  struct Entry {
    std::uint64_t head;
    std::uint32_t cls;
  };
  std::vector<Entry> entries(classes);
  for (std::size_t c = 0; c < classes; ++c) {
    const std::string_view k = key(c);
    std::uint64_t head = 0;
    // First byte highest, so comparing numbers equals comparing bytes. Short keys are padded with
    // zeros: "AB" becomes 0x4142000000000000.
    for (std::size_t i = 0; i < 8; ++i) head = head << 8 | (i < k.size() ? std::uint8_t(k[i]) : 0u);
    entries[c] = {head, std::uint32_t(c)};
  }
  // Equal heads prove nothing about the rest, so the whole keys then decide.
  auto less = [&](const Entry& a, const Entry& b) {
    return a.head != b.head ? a.head < b.head : key(a.cls) < key(b.cls);
  };
  std::sort(entries.begin(), entries.end(), less);

  // Equal keys share a rank; an empty shown text ranks with the nulls.
  const std::string emptyKey = reading.textKey(QStringView());
  std::vector<int> rankOfClass(classes, -1);
  int ranks = 0;
  for (std::size_t i = 0; i < classes; ++i) {
    const std::string_view k = key(entries[i].cls);
    if (k == emptyKey) break;  // the largest key: only empties follow
    // Sorted keys A, A, B, empty get ranks 0, 0, 1 and -1.
    if (i > 0 && k != key(entries[i - 1].cls)) ++ranks;
    rankOfClass[entries[i].cls] = ranks;
  }
  // Here ranks is 0 both for one rank and for none; the smallest key having a rank tells them
  // apart.
  const bool anyRank = classes > 0 && rankOfClass[entries[0].cls] >= 0;
  const int rankCount = anyRank ? ranks + 1 : 0;
  std::vector<int> rankOfRow(distinct.classOfRow.size());
  for (std::size_t row = 0; row < rankOfRow.size(); ++row) {
    const int c = distinct.classOfRow[row];
    const int rank = c < 0 ? -1 : rankOfClass[std::size_t(c)];
    // Mirroring ranks instead of reversing the rows keeps equal rows in row order and the -1 rows
    // last. With three ranks, 0 becomes 2 and 2 becomes 0.
    rankOfRow[row] = rank < 0 || !descending ? rank : rankCount - 1 - rank;
  }
  return byRank(rankOfRow, rankCount);
}

namespace {

// Two rows hold what sorts as one value of `field`: the same number, the
// same stored text, or for a field with a text handler the same shown text
// (a null and an empty text are one, as they sort).
bool sameValue(const RecordSet& set, const Field& field, int a, int b) {
  if (field.onGetText) {
    QString ta, tb;
    {
      RecordSet::RowScope scope(set, a);
      ta = field.displayText();
    }
    {
      RecordSet::RowScope scope(set, b);
      tb = field.displayText();
    }
    return ta == tb;
  }
  if (field.kind() == wire::FieldKind::String)
    return set.storedText(a, field.index()).value_or(std::string_view()) ==
           set.storedText(b, field.index()).value_or(std::string_view());
  return set.storedNumber(a, field.index()) == set.storedNumber(b, field.index());
}

}  // namespace

std::vector<int> sortedRowsBy(const RecordSet& set, const std::vector<std::pair<const Field*, bool>>& keys) {
  const int rows = set.recordCount();
  // Per key, each row's rank: its place among the distinct values in that
  // key's order (the one-field sort, whose equal values stand together).
  std::vector<std::vector<int>> ranks;
  for (const auto& [field, descending] : keys) {
    const std::vector<int> order = sortedRows(set, *field, descending);
    std::vector<int> rank(static_cast<std::size_t>(rows), 0);
    int r = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i > 0 && !sameValue(set, *field, order[i - 1], order[i])) ++r;
      rank[std::size_t(order[i])] = r;
    }
    ranks.push_back(std::move(rank));
  }
  std::vector<int> order(static_cast<std::size_t>(rows));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    for (const std::vector<int>& rank : ranks)
      if (rank[std::size_t(a)] != rank[std::size_t(b)]) return rank[std::size_t(a)] < rank[std::size_t(b)];
    return false;
  });
  return order;
}

}  // namespace toolkit
