/*
 * Holds a loaded packet as columns and gives fields, a cursor, editing, sorting, filtering and key
 * lookup over it. A row is known by its index in the columns, which stays put until the content is
 * replaced; the shown order is a separate list, order_, with positions_ as its inverse. The ways
 * of loading meet in takeContent, which closes the old content and opens the new. Field setters
 * write to editBuffer_, and post moves the buffer into the columns while noting old values in
 * changes_, from which changeSet is built. DataSource relays the set's signals to whatever is
 * bound to it.
 */
#include "toolkit/RecordSet.h"

#include "toolkit/DataSource.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/NumberFormat.h"
#include "toolkit/RowOrder.h"
#include "toolkit/TextLength.h"
#include "wire/changeset.h"
#include "wire/packet_stream.h"

#include <QCoreApplication>

#include <bit>
#include <numeric>
#include <exception>
#include <cmath>
#include <cstring>
#include <limits>

namespace toolkit {

// ============================================================== storage

struct RecordSet::Column {
  wire::Column data;
  // Text rows posted since the load: the pool keeps the loaded text, the
  // posted text lives here.
  std::unordered_map<int, std::string> edited;

  bool text() const { return data.text(); }
  bool isNull(int row) const { return data.isNull(std::size_t(row)); }
  void setNull(int row, bool null) { data.setNull(std::size_t(row), null); }
  double number(int row) const { return data.numbers[std::size_t(row)]; }
  std::string_view textAt(int row) const {
    // A column without posted text skips the map lookup altogether.
    if (!edited.empty())
      if (auto it = edited.find(row); it != edited.end()) return it->second;
    return data.textAt(std::size_t(row));
  }
};

namespace {

QString msg(const char* text) { return QString::fromUtf8(text); }

// The shifts make the result depend on the order of the values, so the two-part keys (1, 2) and
// (2, 1) normally hash apart.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}
// Null has a hash of its own, and rowHasKey matches null with null alone, so a null key part is
// not taken for an empty text or a 0.
constexpr std::uint64_t kNullHash = 0x51ed270b27af1a3bull;
std::uint64_t hashText(std::string_view text) { return std::hash<std::string_view>{}(text); }
// Must agree with the == in rowHasKey: two numbers that compare equal there have to hash alike, or
// findKey would start probing at the wrong slot.
std::uint64_t hashNumber(double v) {
  if (v == 0) v = 0;  // -0 and 0 are one key
  return std::bit_cast<std::uint64_t>(v) * 0xff51afd7ed558ccdull;
}
std::uint64_t hashValue(const wire::Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return kNullHash;
  if (const auto* s = std::get_if<std::string>(&v)) return hashText(*s);
  return hashNumber(std::get<double>(v));
}

QString kindText(wire::FieldKind kind) {
  switch (kind) {
    case wire::FieldKind::String: return msg("texto");
    case wire::FieldKind::Float: return msg("número");
    case wire::FieldKind::Integer: return msg("inteiro");
  }
  return {};
}

}  // namespace

// ============================================================== Field

int Field::displayWidth() const {
  // A negative displayWidth_ means none was set. A text field of size 40 then gives 40, one
  // without a size 20, and a number 10.
  if (displayWidth_ >= 0) return displayWidth_;
  if (kind_ == wire::FieldKind::String) return size_ > 0 ? size_ : 20;
  return 10;
}

bool Field::isNull() const {
  // A negative row means there is none to read, as in an empty set; the readers below then answer
  // as they do for a null cell.
  const int row = set_->readRow();
  return row < 0 || set_->cellIsNull(row, index_);
}

QString Field::asString() const {
  const int row = set_->readRow();
  if (row < 0 || set_->cellIsNull(row, index_)) return {};
  if (kind_ == wire::FieldKind::String) return set_->cellString(row, index_);
  // The empty format is the general one, without grouping: 1234.5 reads "1234,5" in pt-BR,
  // whatever displayFormat_ says.
  return formatFloat(QString(), set_->cellNumber(row, index_));
}

double Field::asFloat() const {
  const int row = set_->readRow();
  if (row < 0 || set_->cellIsNull(row, index_)) return 0;
  if (kind_ != wire::FieldKind::String) return set_->cellNumber(row, index_);
  // A text field is parsed on each read. Blank text counts as 0, like null, but other text that is
  // no number raises an error naming the field.
  const QString text = set_->cellString(row, index_);
  double value = 0;
  if (text.trimmed().isEmpty()) return 0;
  if (!parseFloat(text, value))
    throw Error(msg("O valor '%1' não é um número válido para o campo '%2'.").arg(text, displayLabel()));
  return value;
}

QVariant Field::value() const {
  const int row = set_->readRow();
  if (row < 0 || set_->cellIsNull(row, index_)) return {};
  switch (kind_) {
    case wire::FieldKind::String: return set_->cellString(row, index_);
    case wire::FieldKind::Float: return set_->cellNumber(row, index_);
    // Numbers of both kinds are held as double, so an integer is turned back into a whole type
    // here.
    case wire::FieldKind::Integer: return QVariant::fromValue<qint64>(std::llround(set_->cellNumber(row, index_)));
  }
  return {};
}

QString Field::formatNumber(const QString& format) const {
  const int row = set_->readRow();
  if (row < 0 || set_->cellIsNull(row, index_)) return {};
  return formatFloat(format, set_->cellNumber(row, index_));
}

QString Field::displayText() const {
  // A handler replaces the formatting entirely: what it leaves in text is the result, even when
  // that is empty. The last argument tells it whether the text is for display (true) or for
  // editing (false).
  if (onGetText) {
    QString text;
    onGetText(const_cast<Field&>(*this), text, true);
    return text;
  }
  if (kind_ == wire::FieldKind::String) return asString();
  return formatNumber(displayFormat_);
}

QString Field::text() const {
  if (onGetText) {
    QString text;
    onGetText(const_cast<Field&>(*this), text, false);
    return text;
  }
  if (kind_ == wire::FieldKind::String) return asString();
  // Without an edit format the editor shows the same text as the display.
  return formatNumber(editFormat_.isEmpty() ? displayFormat_ : editFormat_);
}

void Field::setString(const QString& text) {
  // Text longer than the field is cut without an error. The cut counts characters and so comes
  // before the conversion to UTF-8, where one character may take several bytes.
  const QString kept = size_ > 0 ? cutToCharacters(text, size_) : text;
  set_->setCell(index_, kept.toUtf8().toStdString());
}

void Field::setNumber(double value) {
  if (!std::isfinite(value)) throw Error(msg("Valor numérico inválido para o campo '%1'.").arg(displayLabel()));
  // Halves go away from zero: 2.5 is stored as 3 and -2.5 as -3.
  if (kind_ == wire::FieldKind::Integer) value = std::round(value);
  set_->setCell(index_, value);
}

void Field::setAsString(const QString& text) {
  if (kind_ == wire::FieldKind::String) return setString(text);
  // Blank input in a numeric field stores null, not 0.
  if (text.trimmed().isEmpty()) return clear();
  double value = 0;
  if (!parseFloat(text, value))
    throw Error(msg("O valor '%1' não é um número válido para o campo '%2'.").arg(text, displayLabel()));
  setNumber(value);
}

void Field::setAsFloat(double value) {
  if (kind_ == wire::FieldKind::String) return setString(formatFloat(QString(), value));
  setNumber(value);
}

void Field::setValue(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return clear();
  if (kind_ == wire::FieldKind::String) return setString(value.toString());
  // Text goes through parseFloat to have the locale's form accepted; QVariant's own conversion
  // would refuse "1,5".
  if (value.typeId() == QMetaType::QString) return setAsString(value.toString());
  bool ok = false;
  const double number = value.toDouble(&ok);
  if (!ok) throw Error(msg("Valor inválido para o campo '%1'.").arg(displayLabel()));
  setNumber(number);
}

void Field::clear() { set_->setCell(index_, std::monostate{}); }

void Field::setText(const QString& text) {
  // With a handler set, nothing is written unless the handler itself assigns the field.
  if (onSetText) return onSetText(*this, text);
  setAsString(text);
}

void Field::focusControl() { set_->focusControl(*this); }

// ============================================================== Loader

struct RecordSet::Loader::Impl {
  RecordSet& set;
  wire::PacketBuilder builder;
  int rows = 0;
  explicit Impl(RecordSet& s) : set(s) {}
};

RecordSet::Loader::Loader(RecordSet& set) : impl_(std::make_unique<Impl>(set)) {}
RecordSet::Loader::~Loader() = default;

void RecordSet::Loader::fields(const std::vector<wire::FieldDesc>& fields) {
  Impl& d = *impl_;
  // With declared fields, matchFields raises here for a missing or ill-typed column, before the
  // sender has built any rows.
  if (!d.set.takesFieldsFromPacket()) {
    // Refused before any row; the columns no declared field takes are not kept.
    std::vector<bool> keep(fields.size(), false);
    for (std::size_t p : d.set.matchFields(fields)) keep[p] = true;
    d.builder.keepOnly(std::move(keep));
  }
  d.builder.fields(fields);
}

void RecordSet::Loader::reserveRows(std::size_t rows) { impl_->builder.reserveRows(rows); }

void RecordSet::Loader::beginRow() {
  Impl& d = *impl_;
  // Row numbers are int throughout the set, so the count must stay within int.
  if (d.rows == std::numeric_limits<int>::max()) throw Error(msg("Dados recebidos com linhas demais."));
  d.builder.beginRow();
}

void RecordSet::Loader::null(std::size_t column) { impl_->builder.null(column); }

void RecordSet::Loader::string(std::size_t column, std::string_view text) {
  try {
    impl_->builder.string(column, text);
  } catch (const wire::DecodeError& e) {
    throw Error(msg("Dados recebidos inválidos (%1).").arg(QString::fromUtf8(e.what())));
  }
}

void RecordSet::Loader::number(std::size_t column, double value) { impl_->builder.number(column, value); }

void RecordSet::Loader::endRow() {
  impl_->builder.endRow();
  ++impl_->rows;
}

void RecordSet::Loader::commit() {
  Impl& d = *impl_;
  // Breaking the call order (fields, then rows each begun and ended, then commit) is a programming
  // error and raises logic_error, unlike bad data, which raises Error.
  if (!d.builder.haveFields()) throw std::logic_error("RecordSet::Loader: commit before fields");
  if (d.builder.inRow()) throw std::logic_error("RecordSet::Loader: row not ended");
  d.set.loadPacket(d.builder.take());
  d.rows = 0;
}

// ============================================================== RecordSet

RecordSet::RecordSet(QObject* parent) : QObject(parent) {}

RecordSet::~RecordSet() {
  // A source may outlive the set. Its pointer is cleared now because QObject emits destroyed only
  // later, when this class's members are already gone.
  for (const QPointer<DataSource>& source : sources_)
    if (source) source->set_ = nullptr;
}

Field& RecordSet::addField(const QString& name, wire::FieldKind kind, int size) {
  if (active()) throw Error(msg("Não é possível declarar o campo '%1' com o conjunto de dados aberto.").arg(name));
  // Fields taken from an earlier packet are not declarations: the first declared field discards
  // them, and references to them dangle from then on.
  if (fieldsFromPacket_) {
    fields_.clear();
    fieldsFromPacket_ = false;
  }
  if (findField(name)) throw Error(msg("Campo '%1' declarado duas vezes.").arg(name));
  // The count before the insertion becomes the field's index, which is also the index of its
  // column in columns_ and of its slot in editBuffer_.
  fields_.push_back(std::unique_ptr<Field>(new Field(this, name, kind, size, fieldCount())));
  return *fields_.back();
}

void RecordSet::declareFields(const wire::PacketShape& shape) {
  // Fields left by an earlier packet do not count as declared; the first addField below drops
  // them.
  if (!fields_.empty() && !fieldsFromPacket_)
    throw Error(msg("O conjunto de dados já tem campos declarados; os campos de %1 não podem ser acrescentados.")
                    .arg(QString::fromUtf8(shape.method)));
  for (const wire::FieldShape& f : shape.fields) addField(QString::fromUtf8(f.name), f.kind, f.size);
}

Field* RecordSet::findField(const QString& name) const {
  for (const auto& f : fields_)
    if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
  return nullptr;
}

Field& RecordSet::fieldByName(const QString& name) const {
  if (Field* f = findField(name)) return *f;
  throw Error(msg("Campo '%1' não encontrado.").arg(name));
}

// Gives, for each declared field, the position of its column in the packet: fields A and B against
// a packet X, B, A give {2, 1}. Packet columns that no field asks for are passed over. Names must
// agree in case here, although findField ignores it. An integer column fits a float field because
// both are kept as double.
std::vector<std::size_t> RecordSet::matchFields(const std::vector<wire::FieldDesc>& fields) const {
  std::vector<std::size_t> source;
  source.reserve(fields_.size());
  for (const auto& f : fields_) {
    const std::string name = f->fieldName().toStdString();
    std::size_t p = 0;
    while (p < fields.size() && fields[p].name != name) ++p;
    if (p == fields.size()) throw Error(msg("Os dados recebidos não trazem o campo '%1'.").arg(f->fieldName()));
    const bool fits = fields[p].kind == f->kind() ||
                      (f->kind() == wire::FieldKind::Float && fields[p].kind == wire::FieldKind::Integer);
    if (!fits)
      throw Error(msg("O campo '%1' veio nos dados recebidos como %2, mas é declarado como %3.")
                      .arg(f->fieldName(), kindText(fields[p].kind), kindText(f->kind())));
    source.push_back(p);
  }
  return source;
}

// Works in two phases: everything that can be refused is checked while the set is still untouched,
// then the columns are moved in. A refused packet therefore leaves the old content open and
// usable.
void RecordSet::loadPacket(wire::DecodedPacket&& packet) {
  if (packet.rows > std::size_t(std::numeric_limits<int>::max())) throw Error(msg("Dados recebidos com linhas demais."));
  if (packet.columns.size() != packet.fields.size())
    throw std::logic_error("RecordSet::loadPacket: a packet with one column per field was expected");
  const bool dynamic = takesFieldsFromPacket();
  std::vector<std::size_t> source;
  if (dynamic)
    for (std::size_t p = 0; p < packet.fields.size(); ++p) source.push_back(p);
  else
    source = matchFields(packet.fields);
  for (std::size_t p : source) {
    const wire::Column& c = packet.columns[p];
    // Nulls are one bit per row in 64-bit words, so 65 rows need (65 + 63) / 64 = 2 words.
    if (c.rows() != packet.rows || c.nulls.size() != (packet.rows + 63) / 64)
      throw std::logic_error("RecordSet::loadPacket: a column the set takes was left out of the packet");
  }
  // Nothing is refused past this point: the set changes only now.
  std::vector<Column> columns(source.size());
  std::vector<int> keyColumns;
  for (std::size_t c = 0; c < source.size(); ++c) {
    columns[c].data = std::move(packet.columns[source[c]]);
    if (!dynamic) columns[c].data.kind = fields_[c]->kind();  // a declared float takes an integer column
    // Key columns are recorded by their place in the set, not in the packet. A key column that no
    // declared field takes is left out of the key.
    if (packet.fields[source[c]].key) keyColumns.push_back(static_cast<int>(c));
  }
  if (dynamic) {
    // Dropping the old set's content first keeps no row pointing at old fields.
    close();
    // The old Field objects die here, so pointers and references to them must not be kept across
    // such a load.
    fields_.clear();
    for (std::size_t i = 0; i < packet.fields.size(); ++i) {
      const auto& desc = packet.fields[i];
      fields_.push_back(std::unique_ptr<Field>(
          new Field(this, QString::fromStdString(desc.name), desc.kind, desc.size, static_cast<int>(i))));
    }
    fieldsFromPacket_ = true;
  }
  takeContent(std::move(columns), static_cast<int>(packet.rows), std::move(keyColumns));
}

void RecordSet::loadPacket(wire::Payload&& data) {
  if (data.isPacket()) return loadPacket(std::move(data.packet()));
  loadPacket(std::string_view(data.raw()));
}

void RecordSet::loadPacket(std::string_view json) {
  wire::DecodedPacket packet;
  try {
    packet = wire::decodePacketColumns(json);
  } catch (const wire::DecodeError& e) {
    throw Error(msg("Dados recebidos inválidos (%1).").arg(QString::fromUtf8(e.what())));
  }
  loadPacket(std::move(packet));
}

void RecordSet::takeContent(std::vector<Column>&& columns, int rows, std::vector<int> keyColumns) {
  // A load is a close and an open: state handlers see both transitions.
  if (active()) close();
  columns_ = std::move(columns);
  rows_ = rows;
  keyColumns_ = std::move(keyColumns);
  // Declared fields outlive a load, so the flags of the previous packet have to be wiped first.
  for (const auto& f : fields_) f->key_ = false;
  for (int c : keyColumns_) fields_[c]->key_ = true;
  // The new rows in the order the user chose. A sort that fails (a text
  // handler raised) leaves the rows as they came, and is told once the set
  // is open on them: the load itself has succeeded.
  std::vector<int> order;
  std::exception_ptr sortFailure;
  if (sortOrder_.sorted()) {
    try {
      order = orderFor(sortOrder_);
    } catch (...) {
      sortFailure = std::current_exception();
      sortOrder_ = {};
    }
  }
  takeOrder(std::move(order));
  // recNo_ is a row index, not a position: it starts on the first row in shown order, or at -1
  // when none is shown.
  recNo_ = shownCount() ? rowAt(0) : -1;
  bof_ = true;
  eof_ = shownCount() == 0;
  emit contentReset();
  emit cursorMoved();
  // Comes after the rows and the cursor are in place, so that a state handler can read the first
  // record at once.
  setState(DataSetState::Browse);
  if (sortFailure) reportException(sortFailure);
}

void RecordSet::close() {
  const bool wasActive = active();
  columns_.clear();
  keyColumns_.clear();
  rows_ = 0;
  recNo_ = -1;
  bof_ = eof_ = true;
  // An edit in progress is dropped here, not posted, and the recorded changes go with it. A caller
  // that wants them must post and take the change set before closing or loading.
  editBuffer_.clear();
  changes_.clear();
  changeOfRow_.clear();
  keyIndex_.clear();
  keyIndex_.shrink_to_fit();
  // With rows_ already 0 this empties both order lists. The fields, sortOrder_ and rowFilter_ are
  // kept and apply to the next load.
  takeOrder({});
  // Closing a closed set still clears the content but tells nobody.
  if (!wasActive) return;
  emit contentReset();
  emit cursorMoved();
  setState(DataSetState::Inactive);
}

void RecordSet::setState(DataSetState state) {
  if (state == state_) return;
  state_ = state;
  emit stateChanged();
  const auto sources = sources_;  // a handler may rebind sources
  // The QPointer skips a source that a handler destroyed, and the dataSet test one that a handler
  // moved to another set.
  for (const QPointer<DataSource>& source : sources)
    if (source && source->dataSet() == this) source->notifyStateChange();
}

void RecordSet::checkActive() const {
  if (!active()) throw Error(msg("Não é possível executar esta operação com o conjunto de dados fechado."));
}

// Leaving a row saves it: moves, refresh and a new filter come through here and post the pending
// edit. To discard it, call cancel first.
void RecordSet::checkBrowseMode() {
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) post();
}

// The target is a row index, not a position in the shown order, and is clamped to the rows held.
// The pending edit is posted before recNo_ changes, since post writes to the row recNo_ names.
void RecordSet::moveCursor(int target, bool bof, bool eof) {
  checkActive();
  checkBrowseMode();
  if (rows_ == 0) {
    bof_ = eof_ = true;
    return;
  }
  target = std::clamp(target, 0, rows_ - 1);
  bof_ = bof;
  eof_ = eof;
  // The end flags may change without a signal: next on the last row sets eof_ and emits no
  // cursorMoved.
  if (target != recNo_) {
    recNo_ = target;
    emit cursorMoved();
  }
}

void RecordSet::first() {
  if (shownCount() == 0 && rows_ > 0) return;  // every row hidden: the cursor stays
  moveCursor(rows_ ? rowAt(0) : 0, true, false);
}
// Sets eof_ at once, whereas next sets it one step after the last row is reached.
void RecordSet::last() {
  if (shownCount() == 0 && rows_ > 0) return;
  moveCursor(rows_ ? rowAt(shownCount() - 1) : 0, false, true);
}
void RecordSet::next() {
  const int at = positionOf(recNo_);
  if (at < 0 && shownCount() > 0) return first();  // from a hidden row: the first shown
  // eof_ turns true when next is called on the last shown row, not on arriving there. With 3 rows
  // shown, next from position 1 goes to 2 with eof_ false, and another call stays and sets it, so
  // a loop until eof_ sees the last row too.
  const bool atEnd = at >= shownCount() - 1;
  moveCursor(atEnd ? recNo_ : rowAt(at + 1), false, atEnd);
}
void RecordSet::prior() {
  const int at = positionOf(recNo_);
  if (at < 0 && shownCount() > 0) return first();
  // Mirrors next: bof_ turns true when prior is called on the first shown row, and the cursor
  // stays.
  const bool atStart = at <= 0;
  moveCursor(atStart ? recNo_ : rowAt(at - 1), atStart, false);
}
// Clears both end flags even when the row is the first or last one, and may land on a row the
// filter hides.
void RecordSet::moveTo(int row) { moveCursor(row, false, false); }

void RecordSet::edit() {
  checkActive();
  // A second call keeps the values already buffered.
  if (state_ == DataSetState::Edit) return;
  if (readOnly_) throw Error(msg("Este conjunto de dados é somente leitura."));
  if (rows_ == 0) throw Error(msg("Não há registro para alterar."));
  // One slot per field with two kinds of nothing: an empty optional is a field not touched, while
  // a monostate inside it is a field set to null.
  editBuffer_.assign(fields_.size(), std::nullopt);
  setState(DataSetState::Edit);
}

void RecordSet::post() {
  if (state_ != DataSetState::Edit) return;
  bool keyChanged = false;
  for (int c = 0; c < fieldCount(); ++c) {
    if (!editBuffer_[c]) continue;
    const wire::Value before = storedValue(recNo_, c);
    // A field set to the value it already had leaves no trace in the change set.
    if (*editBuffer_[c] == before) continue;
    // A row has one RowChange however often it is posted; changeOfRow_ gives its index in
    // changes_.
    auto [it, fresh] = changeOfRow_.try_emplace(recNo_, changes_.size());
    if (fresh) changes_.push_back(RowChange{recNo_, {}, {}});
    RowChange& change = changes_[it->second];
    // The first old value is the one kept. A price posted from 10 to 12 and later to 15 stays
    // recorded with old value 10, and changeSet reads the 15 from the column.
    if (std::find(change.fields.begin(), change.fields.end(), c) == change.fields.end()) {
      change.fields.push_back(c);
      change.oldValues.push_back(before);
    }
    storeValue(recNo_, c, *editBuffer_[c]);
    if (fields_[c]->key_) keyChanged = true;
  }
  // The index was hashed from the old key values; emptying it makes the next findKey build it
  // again.
  if (keyChanged) keyIndex_.clear();
  editBuffer_.clear();
  // The buffer is gone and the state changed before rowChanged goes out, so listeners read the
  // stored values. The row keeps its place in the shown order: nothing is sorted or filtered again
  // here.
  setState(DataSetState::Browse);
  emit rowChanged();
  if (afterPost) afterPost(*this);
}

void RecordSet::cancel() {
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
  editBuffer_.clear();
  setState(DataSetState::Browse);
  emit rowChanged();
}

void RecordSet::insert() { throw Error(msg("Inclusão de registros não é suportada neste conjunto de dados.")); }
void RecordSet::remove() { throw Error(msg("Exclusão de registros não é suportada neste conjunto de dados.")); }

// Announces the rows already held once more; it loads nothing.
void RecordSet::refresh() {
  checkActive();
  checkBrowseMode();
  emit contentReset();
  emit cursorMoved();
}

// ---- cells

bool RecordSet::cellIsNull(int row, int column) const {
  // Buffered values are seen for the cursor's row during an edit; any other row, and an untouched
  // field, reads from the columns. cellString and cellNumber follow the same rule.
  if (row == recNo_ && state_ == DataSetState::Edit && editBuffer_[column])
    return std::holds_alternative<std::monostate>(*editBuffer_[column]);
  return columns_[column].isNull(row);
}

QString RecordSet::cellString(int row, int column) const {
  if (row == recNo_ && state_ == DataSetState::Edit && editBuffer_[column]) {
    const auto* s = std::get_if<std::string>(&*editBuffer_[column]);
    return s ? QString::fromUtf8(s->data(), static_cast<qsizetype>(s->size())) : QString();
  }
  const Column& c = columns_[column];
  if (c.isNull(row)) return {};
  const std::string_view text = c.textAt(row);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

double RecordSet::cellNumber(int row, int column) const {
  if (row == recNo_ && state_ == DataSetState::Edit && editBuffer_[column]) {
    const auto* d = std::get_if<double>(&*editBuffer_[column]);
    return d ? *d : 0;
  }
  const Column& c = columns_[column];
  return c.isNull(row) ? 0 : c.number(row);
}

// Ignores the edit buffer, which is what post, modified and the key functions need in order to
// compare with the posted state.
wire::Value RecordSet::storedValue(int row, int column) const {
  const Column& c = columns_[column];
  if (c.isNull(row)) return std::monostate{};
  if (c.text()) return std::string(c.textAt(row));
  return c.number(row);
}

wire::Value RecordSet::currentValue(int column) const {
  if (state_ == DataSetState::Edit && editBuffer_[column]) return *editBuffer_[column];
  return storedValue(recNo_, column);
}

void RecordSet::storeValue(int row, int column, const wire::Value& value) {
  Column& c = columns_[column];
  // The null bit decides whether a cell has a value; the empty text or 0 written along with it is
  // a mere filler.
  const bool null = std::holds_alternative<std::monostate>(value);
  c.setNull(row, null);
  if (c.text())
    c.edited[row] = null ? std::string() : std::get<std::string>(value);
  else
    c.data.numbers[std::size_t(row)] = null ? 0 : std::get<double>(value);
}

void RecordSet::setCell(int column, const wire::Value& value) {
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
    throw Error(msg("O conjunto de dados não está em modo de edição."));
  if (fields_[column]->readOnly()) throw Error(msg("O campo '%1' não pode ser modificado.").arg(fields_[column]->displayLabel()));
  // The column stays unchanged until post, so cancel has only to empty the buffer.
  editBuffer_[column] = value;
  emit rowChanged();
}

void RecordSet::focusControl(const Field& field) {
  // Focusing can run handlers that rebind sources, so the loop goes over a copy. It ends at the
  // first source that places the focus.
  const auto sources = sources_;
  for (const QPointer<DataSource>& source : sources)
    if (source && source->dataSet() == this && source->focusField(field)) return;
}

// The view points into the column's own text: it is good until that cell is stored again or the
// content is replaced.
std::optional<std::string_view> RecordSet::storedText(int row, int column) const {
  const Column& c = columns_[column];
  if (c.isNull(row)) return std::nullopt;
  return c.textAt(row);
}

std::optional<double> RecordSet::storedNumber(int row, int column) const {
  const Column& c = columns_[column];
  if (c.isNull(row)) return std::nullopt;
  return c.number(row);
}

// ---- shown order

std::vector<int> RecordSet::orderFor(const SortOrder& order) const {
  // An empty result means the rows as they came, and takeOrder reads it that way.
  if (!order.sorted() || rows_ == 0) return {};
  if (order.then.empty()) return sortedRows(*this, fieldByName(order.fieldName), order.descending);
  std::vector<std::pair<const Field*, bool>> keys{{&fieldByName(order.fieldName), order.descending}};
  for (const SortKey& k : order.then) keys.emplace_back(&fieldByName(k.fieldName), k.descending);
  return sortedRowsBy(*this, keys);
}

void RecordSet::takeOrder(std::vector<int> order) {
  order_ = std::move(order);
  positions_.clear();
  if (rowFilter_ && rows_ > 0) {
    // The sorted rows (or the rows as they came) that the filter lets through.
    if (order_.empty()) {
      // Without a sort there is no list to filter, so the natural order 0, 1, 2 and so on is
      // written out first.
      order_.resize(std::size_t(rows_));
      std::iota(order_.begin(), order_.end(), 0);
    }
    std::erase_if(order_, [this](int row) { return !rowFilter_(*this, row); });
    positions_.assign(std::size_t(rows_), -1);
  } else {
    // With neither sort nor filter both lists stay empty, which stands for the rows as they came
    // and costs no memory per row.
    if (order_.empty()) return;
    positions_.resize(order_.size());
  }
  // Builds the inverse. With 4 rows sorted as 2, 0, 3, 1 and row 3 hidden, order_ is {2, 0, 1} and
  // positions_ is {1, 2, 0, -1}, the -1 marking the hidden row.
  for (std::size_t p = 0; p < order_.size(); ++p) positions_[std::size_t(order_[p])] = int(p);
}

void RecordSet::setRowFilter(RowFilter shown) {
  if (active()) checkBrowseMode();  // an edit in progress is posted first
  rowFilter_ = std::move(shown);
  // On a closed set the filter is just remembered; takeContent applies it through takeOrder at the
  // next load.
  if (!active()) return;
  // Sorts afresh, because order_ may lack rows that the previous filter had removed.
  takeOrder(orderFor(sortOrder_));
  bof_ = eof_ = shownCount() == 0;
  emit orderChanged();
  // The cursor leaves a row the filter hides for the first row shown.
  if (positionOf(recNo_) < 0 && shownCount() > 0) moveCursor(rowAt(0), true, false);
}

void RecordSet::setSortOrder(const SortOrder& order) {
  if (order.sorted()) fieldByName(order.fieldName);  // raises for a field the set lacks
  for (const SortKey& k : order.then) fieldByName(k.fieldName);
  // The new order is worked out before sortOrder_ changes, so a sort that raises leaves the former
  // order in force.
  std::vector<int> index = active() ? orderFor(order) : std::vector<int>{};
  sortOrder_ = order;
  takeOrder(std::move(index));
  if (!active()) return;
  // The cursor keeps its row, which now stands elsewhere: neither end is
  // where the last move left it.
  bof_ = eof_ = shownCount() == 0;
  emit orderChanged();
}

// ---- change set

std::string RecordSet::changeSet() const {
  // Reports posted values; what is still in the edit buffer is left out.
  wire::ChangeSet set;
  for (const RowChange& change : changes_) {
    wire::Change out;
    for (int k : keyColumns_) {
      const auto it = std::find(change.fields.begin(), change.fields.end(), k);
      // The key must name the row by its former values. If a key field went from 7 to 9, the key
      // says 7, the old value 7 and the new value 9.
      wire::Value value = it == change.fields.end() ? storedValue(change.row, k) : change.oldValues[it - change.fields.begin()];
      out.key.push_back({fields_[k]->fieldName().toStdString(), std::move(value)});
    }
    for (std::size_t i = 0; i < change.fields.size(); ++i) {
      const int c = change.fields[i];
      const std::string name = fields_[c]->fieldName().toStdString();
      out.oldValues.push_back({name, change.oldValues[i]});
      out.newValues.push_back({name, storedValue(change.row, c)});
    }
    set.changes.push_back(std::move(out));
  }
  return wire::encodeChangeSet(set);
}

// Makes the present values the baseline once they are stored elsewhere. After a price posted from
// 10 to 12 is marked, a later post of 15 gives old value 12, and a changed key is then named by
// its new value. The entries themselves stay in changes_.
void RecordSet::markChangesStored() {
  for (RowChange& change : changes_)
    for (std::size_t i = 0; i < change.fields.size(); ++i) change.oldValues[i] = storedValue(change.row, change.fields[i]);
}

bool RecordSet::modified() const {
  if (state_ != DataSetState::Edit) return false;
  // Compares values, so a field retyped with its stored content does not count as modified.
  for (int c = 0; c < fieldCount(); ++c)
    if (editBuffer_[c] && !(*editBuffer_[c] == storedValue(recNo_, c))) return true;
  return false;
}

// ---- bookmarks

std::uint64_t RecordSet::hashKey(const std::vector<wire::Value>& key) const {
  std::uint64_t h = 0;
  for (const wire::Value& v : key) h = mix(h, hashValue(v));
  return h;
}

// Must give for a row what hashKey gives for the same values in the same column order, since rows
// are filed by this hash and looked up by the other.
std::uint64_t RecordSet::hashRow(int row) const {
  std::uint64_t h = 0;
  for (int k : keyColumns_) {
    const Column& c = columns_[k];
    h = mix(h, c.isNull(row) ? kNullHash : c.text() ? hashText(c.textAt(row)) : hashNumber(c.number(row)));
  }
  return h;
}

// Expects one value per key column, which findKey has checked. A value of another type does not
// match: the text "7" is not the number 7.
bool RecordSet::rowHasKey(int row, const std::vector<wire::Value>& key) const {
  for (std::size_t i = 0; i < keyColumns_.size(); ++i) {
    const Column& c = columns_[keyColumns_[i]];
    const wire::Value& v = key[i];
    if (c.isNull(row)) {
      if (!std::holds_alternative<std::monostate>(v)) return false;
    } else if (c.text()) {
      const auto* s = std::get_if<std::string>(&v);
      if (!s || *s != c.textAt(row)) return false;
    } else {
      const auto* d = std::get_if<double>(&v);
      if (!d || *d != c.number(row)) return false;
    }
  }
  return true;
}

int RecordSet::findKey(const std::vector<wire::Value>& key) const {
  if (rows_ == 0 || key.size() != keyColumns_.size() || keyColumns_.empty()) return -1;
  // Built on the first lookup after a load or a key change, so sets never searched by key do not
  // pay for it.
  if (keyIndex_.empty()) {
    // A power of two lets a mask replace the modulo, and more than double the rows guarantees free
    // slots, which end the probing loops. For 100 rows, 216 is rounded up to 256.
    const std::size_t capacity = std::bit_ceil(std::size_t(rows_) * 2 + 16);
    keyIndex_.assign(capacity, -1);
    // Rows go in by ascending index, so among rows with the same key the lookup meets the lowest
    // one first.
    for (int r = 0; r < rows_; ++r) {
      std::size_t slot = hashRow(r) & (capacity - 1);
      while (keyIndex_[slot] >= 0) slot = (slot + 1) & (capacity - 1);
      keyIndex_[slot] = r;
    }
  }
  const std::size_t mask = keyIndex_.size() - 1;
  for (std::size_t slot = hashKey(key) & mask; keyIndex_[slot] >= 0; slot = (slot + 1) & mask)
    if (rowHasKey(keyIndex_[slot], key)) return keyIndex_[slot];
  return -1;
}

Bookmark RecordSet::getBookmark() const {
  Bookmark b;
  if (!active() || recNo_ < 0) return b;
  b.position = recNo_;
  // With a key the bookmark remembers values, so it finds its record again after a reload that
  // brings the rows in another order. The values are the posted ones, not those being edited.
  if (!keyColumns_.empty()) {
    b.byKey = true;
    for (int k : keyColumns_) b.key.push_back(storedValue(recNo_, k));
  }
  return b;
}

bool RecordSet::bookmarkValid(const Bookmark& bookmark) const {
  if (bookmark.empty() || !active()) return false;
  if (bookmark.byKey) return findKey(bookmark.key) >= 0;
  // Without a key this tests the range and no more: after a reload the same position may hold
  // another record.
  return bookmark.position < rows_;
}

void RecordSet::gotoBookmark(const Bookmark& bookmark) {
  checkActive();
  const int row = bookmark.empty() ? -1
                  : bookmark.byKey ? findKey(bookmark.key)
                  : (bookmark.position < rows_ ? bookmark.position : -1);
  // An empty bookmark and a record no longer present end in the same error, with the cursor and
  // any pending edit untouched.
  if (row < 0) throw Error(msg("Registro não encontrado."));
  moveTo(row);
}

void RecordSet::freeBookmark(Bookmark& bookmark) { bookmark = Bookmark{}; }

// ============================================================== DataSource

DataSource::DataSource(QObject* parent) : QObject(parent) {}

DataSource::~DataSource() {
  if (set_) {
    auto& list = set_->sources_;
    // Done while this object is still a DataSource; the set's QPointer would turn null later and
    // leave a dead entry in the list.
    list.erase(std::remove(list.begin(), list.end(), QPointer<DataSource>(this)), list.end());
  }
}

void DataSource::setDataSet(RecordSet* set) {
  if (set == set_) return;
  if (set_) {
    // Drops the destroyed handler along with the relays; otherwise the old set's end would clear
    // the pointer to the new one.
    disconnect(set_, nullptr, this, nullptr);
    auto& list = set_->sources_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const QPointer<DataSource>& s) { return s == this || !s; }),
               list.end());
  }
  set_ = set;
  if (set_) {
    set_->sources_.push_back(this);
    connect(set_, &RecordSet::contentReset, this, &DataSource::contentReset);
    connect(set_, &RecordSet::cursorMoved, this, &DataSource::cursorMoved);
    connect(set_, &RecordSet::rowChanged, this, &DataSource::rowChanged);
    connect(set_, &RecordSet::orderChanged, this, &DataSource::orderChanged);
    // The set is already being torn down here, so the handler drops the pointer before it signals,
    // and listeners find no set to read. onStateChange is not run on this path.
    connect(set_, &QObject::destroyed, this, [this] {
      set_ = nullptr;
      emit dataSetChanged();
      emit stateChanged();
    });
  }
  emit dataSetChanged();
  notifyStateChange();
}

void DataSource::notifyStateChange() {
  emit stateChanged();
  if (onStateChange) onStateChange(this);
}

void DataSource::addLink(DataLink* link) {
  // A link is listed once however often it is added, so focusField asks it once.
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void DataSource::removeLink(DataLink* link) { links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end()); }

bool DataSource::focusField(const Field& field) {
  // A link that takes the focus may cause links to be added or removed, so the loop goes over a
  // copy.
  const auto links = links_;
  for (DataLink* link : links)
    if (link->focusField(field)) return true;
  return false;
}

}  // namespace toolkit
