/*
 * Builds column storage from a stream of row events and can turn it back into rows. PacketBuilder
 * takes the fields first, then for each row beginRow, one value or null per field, and endRow;
 * take hands over the result. Text bytes go to the column's TextPool and their end offset to
 * `ends`, so a row's text runs from the previous row's end to its own. A null stores a placeholder
 * too, which keeps row numbers in step across the kept columns.
 */
#include "wire/decoded_packet.h"

#include <limits>
#include <new>
#include <stdexcept>

namespace wire {

// ---------------------------------------------------------------- TextPool

namespace {
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestGrowth = std::size_t(16) << 20;
}  // namespace

TextPool::TextPool(const TextPool& other) { *this = other; }

TextPool& TextPool::operator=(const TextPool& other) {
  if (this == &other) return *this;
  // One block holds the copy: offsets count bytes as if the blocks were one.
  std::vector<Block> blocks;
  if (other.size_) {
    Block b;
    b.data.reset(new char[other.size_]);
    b.capacity = b.used = other.size_;
    // Each block lands at its own start: blocks with 4000 and 100 bytes used go to offsets 0 and
    // 4000, and the unused tails are dropped.
    for (const Block& from : other.blocks_) std::copy(from.data.get(), from.data.get() + from.used, b.data.get() + from.start);
    blocks.push_back(std::move(b));
  }
  // The new block is complete before the old ones are let go, so a failed allocation leaves this
  // pool as it was.
  blocks_ = std::move(blocks);
  size_ = other.size_;
  expected_ = 0;
  return *this;
}

// Without an announced length, sizes double from 4 KiB (4096, 8192, 16384) up to 16 MiB; a single
// text larger than that gets a block of its own size, since a text may not be split.
void TextPool::addBlock(std::size_t atLeast) {
  std::size_t capacity = kFirstBlock;
  if (!blocks_.empty()) capacity = std::min(kLargestGrowth, std::max(kFirstBlock, blocks_.back().capacity * 2));
  capacity = std::max(capacity, atLeast);
  Block b;
  // Uninitialised: pages are touched only as text arrives. A block sized
  // from an announced length that the system refuses is not needed: the
  // pool grows as it would without one.
  if (expected_ > capacity) b.data.reset(new (std::nothrow) char[expected_]);
  if (b.data)
    capacity = expected_;
  else
    b.data.reset(new char[capacity]);
  expected_ = 0;
  b.capacity = capacity;
  // Offsets count used bytes only, so the free tail of the previous block leaves no gap.
  b.start = size_;
  blocks_.push_back(std::move(b));
}

void TextPool::append(std::string_view text) {
  // Called for an empty text too: it makes the first block, without which added() would have no
  // block to update.
  char* to = room(text.size());
  if (!text.empty()) std::copy(text.begin(), text.end(), to);
  added(text.size());
}

std::string_view TextPool::view(std::size_t begin, std::size_t end) const {
  // A pool may have no block at all when its rows are all null, and the search below needs at
  // least one.
  if (begin == end) return {};
  // The last block that starts at or before `begin` holds the whole text.
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), begin,
                             [](std::size_t offset, const Block& b) { return offset < b.start; });
  // If a block was left empty because the next text did not fit, two blocks share a start; taking
  // the last finds the one with the bytes.
  const Block& b = *(it - 1);
  return std::string_view(b.data.get() + (begin - b.start), end - begin);
}

void TextPool::expect(std::size_t bytes) {
  const std::size_t free = blocks_.empty() ? 0 : blocks_.back().capacity - blocks_.back().used;
  // With 1000 bytes free and 5000 expected, the next block is asked to hold 4000; when all fits,
  // an earlier announcement is cancelled.
  expected_ = bytes > free ? bytes - free : 0;
}

std::size_t TextPool::capacityBytes() const {
  std::size_t n = 0;
  for (const Block& b : blocks_) n += b.capacity;
  return n;
}

// ---------------------------------------------------------------- Column, DecodedPacket

std::size_t Column::capacityBytes() const {
  return pool.capacityBytes() + ends.capacityBytes() + numbers.capacityBytes() + nulls.capacityBytes();
}

std::size_t DecodedPacket::capacityBytes() const {
  std::size_t n = 0;
  for (const Column& c : columns) n += c.capacityBytes();
  return n;
}

Packet toPacket(const DecodedPacket& packet) {
  Packet out;
  out.fields = packet.fields;
  // A column skipped through keepOnly holds no rows, so it is refused here unless the packet is
  // empty.
  for (const Column& c : packet.columns)
    if (c.rows() != packet.rows) throw std::logic_error("wire::toPacket: a column was left out");
  out.rows.resize(packet.rows);
  for (std::size_t r = 0; r < packet.rows; ++r) {
    auto& row = out.rows[r];
    row.reserve(packet.columns.size());
    for (const Column& c : packet.columns) {
      // The null bit is tested first, because the stored placeholder reads as an empty text or 0.
      if (c.isNull(r))
        row.emplace_back();
      else if (c.text())
        row.emplace_back(std::string(c.textAt(r)));
      else
        row.emplace_back(c.numbers[r]);
    }
  }
  return out;
}

// ---------------------------------------------------------------- PacketBuilder

void PacketBuilder::fields(const std::vector<FieldDesc>& fields) {
  if (haveFields_) throw std::logic_error("PacketBuilder: fields given twice");
  packet_.fields = fields;
  packet_.columns.clear();
  packet_.columns.resize(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) packet_.columns[i].kind = fields[i].kind;
  // A mask of another length, such as the empty default, is replaced by one that keeps every
  // column.
  if (keep_.size() != fields.size()) keep_.assign(fields.size(), true);
  haveFields_ = true;
}

void PacketBuilder::beginRow() {
  if (!haveFields_) throw std::logic_error("PacketBuilder: row before fields");
  if (inRow_) throw std::logic_error("PacketBuilder: row not ended");
  // One word covers 64 rows, so rows 0, 64 and 128 each add a zeroed word, and null() can then use
  // the last one.
  if ((packet_.rows & 63) == 0)
    for (std::size_t i = 0; i < packet_.columns.size(); ++i)
      if (keep_[i]) packet_.columns[i].nulls.push_back(0);
  inRow_ = true;
  valuesInRow_ = 0;
}

Column* PacketBuilder::column(std::size_t packetColumn) {
  if (!inRow_) throw std::logic_error("PacketBuilder: value outside a row");
  if (packetColumn != valuesInRow_ || packetColumn >= packet_.columns.size())
    throw std::logic_error("PacketBuilder: values out of order");
  // Counted even when the column is left out (nullptr), so the order check and endRow still see
  // one value per field.
  ++valuesInRow_;
  return keep_[packetColumn] ? &packet_.columns[packetColumn] : nullptr;
}

void PacketBuilder::null(std::size_t column) {
  Column* c = this->column(column);
  if (!c) return;
  // Row 70 sets bit 6 of the second word.
  c->nulls.back() |= std::uint64_t(1) << (packet_.rows & 63);
  if (c->text())
    c->ends.push_back(static_cast<std::uint32_t>(c->pool.size()));
  else
    c->numbers.push_back(0);
}

void PacketBuilder::string(std::size_t column, std::string_view text) {
  Column* c = this->column(column);
  if (!c) return;
  if (!c->text()) throw std::logic_error("PacketBuilder: text for a numeric column");
  // Checked before the append because `ends` holds 32-bit offsets, which would wrap.
  if (c->pool.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
    throw DecodeError("dados grandes demais: o campo " + packet_.fields[column].name + " passa de 4 GiB");
  c->pool.append(text);
  c->ends.push_back(static_cast<std::uint32_t>(c->pool.size()));
}

void PacketBuilder::number(std::size_t column, double value) {
  Column* c = this->column(column);
  if (!c) return;
  if (c->text()) throw std::logic_error("PacketBuilder: number for a text column");
  c->numbers.push_back(value);
}

void PacketBuilder::endRow() {
  if (!inRow_ || valuesInRow_ != packet_.fields.size())
    throw std::logic_error("PacketBuilder: row without one value per field");
  inRow_ = false;
  ++packet_.rows;
}

// `rows` is the expected total. The average text per row so far is projected on the rest with 5%
// to spare: 2000 bytes in 100 rows, with 1100 announced, gives 21000 + 4096 bytes. Without a
// finished row there is no average.
void PacketBuilder::reserveRows(std::size_t rows) {
  if (packet_.rows == 0 || rows <= packet_.rows) return;
  const double more = double(rows - packet_.rows) * 1.05;
  for (std::size_t i = 0; i < packet_.columns.size(); ++i) {
    Column& c = packet_.columns[i];
    if (keep_[i] && c.text()) c.pool.expect(std::size_t(double(c.pool.size()) / double(packet_.rows) * more) + 4096);
  }
}

DecodedPacket PacketBuilder::take() {
  if (inRow_) throw std::logic_error("PacketBuilder: row not ended");
  DecodedPacket out = std::move(packet_);
  // Moving leaves the row count behind, so the packet is set anew. The mask goes too: keepOnly
  // must be called again for the next packet.
  packet_ = DecodedPacket{};
  keep_.clear();
  haveFields_ = false;
  return out;
}

}  // namespace wire
