// The client record set: a declared field list over rows that arrive as whole
// data packets, with an edit buffer, a log of posted changes and bookmarks.
//
// Rows are stored by column, as the packet decoders deliver them
// (wire/decoded_packet.h): a text column is one UTF-8 pool with an end offset
// per row, a numeric column one double per row; each column has a null bitmap.
// Text becomes QString only when a field is read, so a million rows cost about
// what their packet weighs and scrolling converts only what shows.
//
// Exceptions: the operations report failures by throwing toolkit::Error (user
// text, Portuguese). Handlers called from here (afterPost, field text handlers,
// data-source state handlers) may throw; their exceptions propagate to the
// caller of the operation, which is where the Qt boundary puts its guard.
#pragma once

#include "wire/decoded_packet.h"
#include "wire/packet.h"
#include "wire/packets.h"
#include "wire/payload.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace toolkit {

class RecordSet;
class DataSource;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// One declared field; owned by its record set. Reads and writes act on the
// current row, or on the row a RecordSet::RowScope names while it lives.
class Field {
 public:
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  const QString& fieldName() const { return name_; }
  wire::FieldKind kind() const { return kind_; }
  // Text fields: the most characters (Unicode code points, TextLength.h) the
  // field holds; 0 means no limit. A longer text is cut when the field takes
  // it, to its longest start of at most size() characters that ends between
  // two grapheme clusters (the reason memos rely on this: at most 1000 stored).
  int size() const { return size_; }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  QString displayLabel() const { return label_.isEmpty() ? name_ : label_; }
  void setDisplayLabel(const QString& label) { label_ = label; }
  bool visible() const { return visible_; }
  void setVisible(bool visible) { visible_ = visible; }
  // Characters; by default the size of a text field (20 when it has none) and
  // 10 for numbers.
  int displayWidth() const;
  void setDisplayWidth(int width) { displayWidth_ = width; }
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
  // Number pictures (NumberFormat.h); empty means the general format. The
  // display text uses the display format; the edit text the edit format, or
  // the display format when no edit format is set.
  const QString& displayFormat() const { return displayFormat_; }
  void setDisplayFormat(const QString& format) { displayFormat_ = format; }
  const QString& editFormat() const { return editFormat_; }
  void setEditFormat(const QString& format) { editFormat_ = format; }
  int index() const { return index_; }
  RecordSet* dataSet() const { return set_; }
  // Part of the row's key, as the last loaded packet said.
  bool isKey() const { return key_; }

  // Values of the current row. With no current row (closed or empty set) a
  // field reads as null. Writing needs the set in edit state and a field that
  // is not read-only.
  bool isNull() const;
  QString asString() const;  // numbers in the general format
  void setAsString(const QString& text);  // numbers parsed (NumberFormat.h parseFloat)
  double asFloat() const;                 // null is 0; text is parsed
  void setAsFloat(double value);          // integers round half away from zero
  QVariant value() const;                 // null: an invalid QVariant
  void setValue(const QVariant& value);   // an invalid or null QVariant clears
  void clear();
  QString displayText() const;
  QString text() const;  // the edit text
  void setText(const QString& text);

  // When bound, the only source of display and edit text: it gets an empty
  // text and what it leaves there is shown.
  std::function<void(Field& sender, QString& text, bool displayText)> onGetText;
  // When bound, the only way text reaches the field (setText).
  std::function<void(Field& sender, const QString& text)> onSetText;

  // Asks the data-aware control that shows this field, through the data
  // sources bound to the set, to take the input focus. Nothing happens when no
  // control shows it.
  void focusControl();

 private:
  friend class RecordSet;
  Field(RecordSet* set, QString name, wire::FieldKind kind, int size, int index)
      : set_(set), name_(std::move(name)), kind_(kind), size_(size), index_(index) {}
  QString formatNumber(const QString& format) const;
  void setNumber(double value);
  void setString(const QString& text);

  RecordSet* set_;
  QString name_;
  wire::FieldKind kind_;
  int size_;
  int index_;
  int tag_ = 0;
  QString label_;
  bool visible_ = true;
  int displayWidth_ = -1;
  bool readOnly_ = false;
  QString displayFormat_, editFormat_;
  bool key_ = false;
};

// A mark of one row. It designates the row by its key values (the packet's key
// fields), so it survives a reload when the reloaded data still holds a row
// with that key; a set whose packet names no key marks rows by position. A
// closed or empty set gives an empty bookmark.
struct Bookmark {
  std::vector<wire::Value> key;
  int position = -1;
  bool byKey = false;
  bool empty() const { return position < 0; }
};

class RecordSet : public QObject {
  Q_OBJECT

 public:
  explicit RecordSet(QObject* parent = nullptr);
  ~RecordSet() override;

  // ---- fields (declare them while the set is closed)
  Field& addField(const QString& name, wire::FieldKind kind, int size = 0);
  Field* findField(const QString& name) const;
  Field& fieldByName(const QString& name) const;  // throws toolkit::Error
  int fieldCount() const { return static_cast<int>(fields_.size()); }
  Field& field(int index) const { return *fields_.at(index); }
  // Declares the whole field list of a packet the server sends (wire/packets.h):
  // every field in packet order, by name, kind and size. Key flags still come
  // with each loaded packet. Only on a closed set with no fields declared yet,
  // so that each packet column is the field of the same number.
  void declareFields(const wire::PacketShape& shape);
  // The field of a packet column, in a set declared from that packet.
  template <class Column, class = std::enable_if_t<std::is_enum_v<Column>>>
  Field& field(Column column) const {
    return field(static_cast<int>(column));
  }

  // ---- state and position
  DataSetState state() const { return state_; }
  bool active() const { return state_ != DataSetState::Inactive; }
  bool isEmpty() const { return rows_ == 0; }  // a closed set counts as empty
  int recordCount() const { return rows_; }
  int recNo() const { return recNo_; }  // 0-based, -1 when there is no row
  // A set that refuses edit(); the navigator and controls follow it.
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool canModify() const { return active() && !readOnly_; }

  // ---- loading
  // Replaces the whole content with a data packet and opens on its first row;
  // the change log empties. Packet fields are matched to the declared ones by
  // name and kind (a declared float also takes an integer packet field); a
  // packet that lacks a declared field, or carries it with another kind, is
  // refused with toolkit::Error and the set keeps what it had (rows, cursor,
  // pending changes). Packet fields that are not declared are ignored; key
  // flags come from the packet. A set with no declared fields takes the
  // packet's fields as they come.
  //
  // A packet decoded as it arrived: its columns become the set's own, with no
  // copy.
  void loadPacket(wire::DecodedPacket&& packet);
  // What a server call returned (CheckResultServ): its decoded packet, or, for
  // a result that is not one, its raw JSON decoded as a packet's text.
  void loadPacket(wire::Payload&& data);
  // A packet's JSON text (tests, tools).
  void loadPacket(std::string_view json);

  // Fills the set row by row (the local query, tests). Feed it as a packet
  // decoder would: fields(), then per row beginRow(), one value per field,
  // endRow(); commit() then replaces the set's content as loadPacket does.
  // Destroyed without commit(), it leaves the set as it was. fields() already
  // refuses a packet that does not fit the declared fields.
  class Loader : public wire::PacketSink {
   public:
    explicit Loader(RecordSet& set);
    ~Loader() override;
    void fields(const std::vector<wire::FieldDesc>& fields) override;
    void beginRow() override;
    void null(std::size_t column) override;
    void string(std::size_t column, std::string_view text) override;
    void number(std::size_t column, double value) override;
    void endRow() override;
    void reserveRows(std::size_t rows) override;
    void commit();

   private:
    friend class RecordSet;
    struct Impl;
    std::unique_ptr<Impl> impl_;
  };

  // Drops rows, an unposted edit and the pending changes; the set becomes
  // inactive. Fields stay declared.
  void close();

  // ---- moving. A move away from a row in edit state posts it first; when the
  // post fails (or its afterPost raises) the cursor stays where it was.
  void first();
  void prior();
  void next();
  void last();
  void moveTo(int row);  // clamped to the rows there are
  // Set by a move that could not go further, as a record loop expects:
  // first(); while (!eof()) { ...; next(); } visits every row.
  bool bof() const { return bof_; }
  bool eof() const { return eof_; }

  // ---- editing
  void edit();
  void post();
  void cancel();
  void insert();  // not supported: raises
  void remove();  // not supported: raises
  // Posts an edit and shows the rows again (there is no provider to re-read).
  void refresh();
  // Runs after every post, whatever caused it. If it raises, the row stays
  // posted and its change pending, and the exception leaves post() (or the
  // move that posted) to its caller.
  std::function<void(RecordSet&)> afterPost;

  // ---- pending changes since the last load (not merged after a store)
  //
  // Every posted change stays in the log until the next load or close, and
  // every change set carries all of them. Each change keeps a base: the values
  // its row's changed fields held on the server when this set's edit of them
  // started. The base is the value as loaded until a store of the change
  // succeeds; then markChangesStored() moves it forward to the values just
  // stored. So a change set always tells the server what each change was made
  // from: a change already stored travels with old equal to new (nothing left
  // to apply, and a newer value another user stored since is kept), and a
  // later edit of that row travels with the stored value as its old one.
  int changeCount() const { return static_cast<int>(changes_.size()); }  // changed rows
  // Wire change set: per changed row, in the order rows were first changed, its
  // key values and, for the changed fields, the base as `old` and the values
  // now as `new`.
  std::string changeSet() const;
  // The change set last taken from changeSet() was stored: every pending
  // change's base becomes its row's values now. Call it right after the store
  // succeeded, before anything is posted again; the changes stay in the log.
  void markChangesStored();
  // In edit state: some field of the row holds a value that differs from the
  // row's posted one (an edit that closing the set would drop). False in any
  // other state.
  bool modified() const;

  // ---- shown order
  //
  // The rows as the user sees them: in the order they came, or sorted by one
  // field as a person reads its values (RowOrder.h). A position counts shown
  // rows; a row (recNo, RowScope, moveTo, bookmarks, the change log) keeps the
  // data's own number, so sorting moves no row: the cursor, the bookmarks and
  // the pending changes stay where they were. first, prior, next and last walk
  // the shown order. The order is taken when set and at each load, which
  // sorts the new rows by the same field (a refresh keeps it); a close keeps
  // it for the next load. A post does not move its row.
  struct SortKey {
    QString fieldName;
    bool descending = false;
    bool operator==(const SortKey&) const = default;
  };
  struct SortOrder {
    QString fieldName;  // empty: the order the rows came in
    bool descending = false;
    // Further keys, each ordering the rows the keys before it leave equal
    // (a spreadsheet's sort by several columns).
    std::vector<SortKey> then{};
    bool sorted() const { return !fieldName.isEmpty(); }
    bool operator==(const SortOrder&) const = default;
  };
  // Raises toolkit::Error for a field the set lacks, and what a text handler
  // raises; the order is then as it was.
  void setSortOrder(const SortOrder& order);
  const SortOrder& sortOrder() const { return sortOrder_; }
  int rowAt(int position) const { return ordered() ? order_[std::size_t(position)] : position; }
  // -1 for a row the filter hides.
  int positionOf(int row) const { return !ordered() || row < 0 ? row : positions_[std::size_t(row)]; }

  // ---- shown rows
  //
  // A filter hides rows from the shown order without dropping them: they
  // keep their data, their pending changes and their bookmarks, and come back
  // when the filter goes. Positions count the rows shown (shownCount());
  // recordCount() still counts every row. The filter is kept as the sort is:
  // each load shows only the rows it lets through. An edit in progress is
  // posted first, as a move posts it; a cursor on a row now hidden moves to
  // the first row shown.
  using RowFilter = std::function<bool(const RecordSet& set, int row)>;
  void setRowFilter(RowFilter shown);  // empty: every row
  bool filtered() const { return bool(rowFilter_); }
  int shownCount() const { return ordered() ? int(order_.size()) : rows_; }

  // ---- bookmarks. Lookup goes through a hash index on the key fields, built
  // on first use after a load.
  Bookmark getBookmark() const;
  bool bookmarkValid(const Bookmark& bookmark) const;
  void gotoBookmark(const Bookmark& bookmark);  // raises for a row not there
  void freeBookmark(Bookmark& bookmark);

  // While it lives, field reads answer for `row` instead of the current row,
  // without moving the cursor (a grid's cells, display-text handlers run per
  // cell). Writes still go to the current row.
  class RowScope {
   public:
    RowScope(const RecordSet& set, int row) : set_(set), saved_(set.contextRow_) { set_.contextRow_ = row; }
    ~RowScope() { set_.contextRow_ = saved_; }
    RowScope(const RowScope&) = delete;
    RowScope& operator=(const RowScope&) = delete;

   private:
    const RecordSet& set_;
    int saved_;
  };

  // ---- used by fields and data sources
  int readRow() const { return contextRow_ >= 0 ? contextRow_ : recNo_; }
  bool cellIsNull(int row, int column) const;
  QString cellString(int row, int column) const;  // text columns
  double cellNumber(int row, int column) const;   // numeric columns; null is 0
  void setCell(int column, const wire::Value& value);
  // A cell as posted (an edit not yet posted is not seen); nullopt for null.
  std::optional<std::string_view> storedText(int row, int column) const;  // text columns
  std::optional<double> storedNumber(int row, int column) const;          // numeric columns
  void focusControl(const Field& field);

 signals:
  void stateChanged();   // after every state change
  void cursorMoved();    // the current row is another one (also after a load)
  void contentReset();   // rows replaced: load, close
  void rowChanged();     // the current row's values changed (edit, cancel, post)
  void orderChanged();   // the same rows are shown in another order

 private:
  friend class DataSource;
  struct Column;
  struct RowChange {
    int row;
    std::vector<int> fields;          // in the order they first changed
    std::vector<wire::Value> oldValues;  // the base (as loaded, or as last stored), parallel to fields
  };

  void setState(DataSetState state);
  void checkActive() const;
  void checkBrowseMode();  // posts an edit
  void moveCursor(int target, bool bof, bool eof);
  wire::Value storedValue(int row, int column) const;
  void storeValue(int row, int column, const wire::Value& value);
  wire::Value currentValue(int column) const;
  std::uint64_t hashKey(const std::vector<wire::Value>& key) const;
  std::uint64_t hashRow(int row) const;
  bool rowHasKey(int row, const std::vector<wire::Value>& key) const;
  int findKey(const std::vector<wire::Value>& key) const;
  // For each declared field, its packet column; refuses a packet that lacks
  // one or carries it with another kind (toolkit::Error).
  std::vector<std::size_t> matchFields(const std::vector<wire::FieldDesc>& fields) const;
  bool takesFieldsFromPacket() const { return fields_.empty() || fieldsFromPacket_; }
  void takeContent(std::vector<Column>&& columns, int rows, std::vector<int> keyColumns);
  // The index of sortOrder_ over the rows there are (identity when unsorted).
  void takeOrder(std::vector<int> order);
  std::vector<int> orderFor(const SortOrder& order) const;

  std::vector<std::unique_ptr<Field>> fields_;
  bool fieldsFromPacket_ = false;
  std::vector<Column> columns_;  // parallel to fields_
  std::vector<int> keyColumns_;
  int rows_ = 0;
  int recNo_ = -1;
  mutable int contextRow_ = -1;
  bool bof_ = true, eof_ = true;
  bool readOnly_ = false;
  DataSetState state_ = DataSetState::Inactive;
  std::vector<std::optional<wire::Value>> editBuffer_;
  std::vector<RowChange> changes_;
  std::unordered_map<int, std::size_t> changeOfRow_;
  mutable std::vector<std::int32_t> keyIndex_;  // open addressing, -1 = free
  std::vector<QPointer<DataSource>> sources_;
  SortOrder sortOrder_;
  std::vector<int> order_;      // position -> row; empty and unfiltered: the rows' own order
  bool ordered() const { return !order_.empty() || rowFilter_; }
  RowFilter rowFilter_;
  std::vector<int> positions_;  // row -> position, while order_ is not empty
};

}  // namespace toolkit
