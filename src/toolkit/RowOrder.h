// The order in which a person reads the values of a field, and the index of a
// record set's rows sorted by it.
//
// How values compare (the same in both directions unless said):
// - A null value, and a value whose shown text is empty, comes last, sorting
//   up or down: the rows with something to read stay on top.
// - A field with a text handler compares by the text it shows (the words for
//   codes), never by its code.
// - Numbers compare by value.
// - A text that begins with a date compares by that date, then by the rest of
//   the text; dated texts come before undated ones. A date is "dd/mm/aaaa" of
//   a day that exists, or "mm/aaaa" (a month, before any day of it).
// - Other texts compare as a Brazilian reads them (ICU's pt-BR collation):
//   letters first, then accents, then case ("acao" < "ação" < "Ação" <
//   "acessar"), and a run of digits as the number it writes ("Linha 2" before
//   "Linha 10", "9/01" before "10/01").
// - Equal values keep the order the rows came in (the server's), also sorting
//   down: a descending order reverses the values, not the rows of one value.
//
// A field's text handler is asked once per distinct stored value: the handlers
// give words for codes, a function of the value alone. A sort reads the values
// as posted; an edit not yet posted does not count.
#pragma once

#include <QStringView>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace toolkit {

class Field;
class RecordSet;

// The date a text begins with; length is how many characters it takes (0:
// none). day is 0 for "mm/aaaa".
struct LeadingDate {
  int year = 0, month = 0, day = 0;
  int length = 0;
  bool valid() const { return length > 0; }
};
LeadingDate leadingDate(QStringView text);

// Keys that order texts by the rules above when compared byte by byte
// (std::string's operator<). One collator per instance; not for two threads.
class ReadingOrder {
 public:
  ReadingOrder();
  ~ReadingOrder();
  ReadingOrder(const ReadingOrder&) = delete;
  ReadingOrder& operator=(const ReadingOrder&) = delete;

  // An empty text gets the key that sorts after every other.
  std::string textKey(QStringView text) const;
  // The same, appended to `out` (many keys in one pool).
  void appendTextKey(QStringView text, std::string& out) const;
  // A text's key as UTF-8 (converted in a buffer the instance keeps).
  void appendTextKeyUtf8(std::string_view utf8, std::string& out) const;

 private:
  void appendCollationKey(QStringView text, std::string& out) const;

  struct Collator;
  std::unique_ptr<Collator> collator_;
};

// The stored values of a field, told apart: per row the number of its
// value's class (-1 for null), and per class the first row that holds it.
// Texts are the same value when their bytes are; numbers when they are equal.
struct DistinctValues {
  std::vector<int> classOfRow;
  std::vector<int> rowOfClass;
};
DistinctValues distinctValues(const RecordSet& set, const Field& field);

// The rows of `set` in the order of `field`'s values (the rules above): the
// row shown at each position. Raises what a text handler raises.
std::vector<int> sortedRows(const RecordSet& set, const Field& field, bool descending);

// The same by several fields (each up or down): the rows the first leaves
// equal in the order of the second, and so on; equal in all, as they came.
std::vector<int> sortedRowsBy(const RecordSet& set, const std::vector<std::pair<const Field*, bool>>& keys);

}  // namespace toolkit
