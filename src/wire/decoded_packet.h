// A data packet decoded into columns: the storage a record set keeps its rows
// in, filled by the decoders as the rows arrive.
//
// A text column is one pool of UTF-8 bytes, row after row, with the end offset
// of each row; a numeric column is one double per row; each column has a null
// bitmap. All of them grow in blocks that are never moved or copied once
// allocated, so that a packet of a million rows never holds its columns twice
// while it grows, and a block's untouched tail costs no memory. No Qt here.
#pragma once

#include "wire/packet.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wire {

// Elements in blocks that double from 256 up to 65,536 elements, then stay at
// that size; indexing is a few shifts.
template <class T>
class BlockArray {
 public:
  BlockArray() = default;
  BlockArray(BlockArray&& other) noexcept { swap(other); }
  BlockArray& operator=(BlockArray&& other) noexcept {
    BlockArray().swap(*this);
    swap(other);
    return *this;
  }
  BlockArray(const BlockArray& other) { copyFrom(other); }
  BlockArray& operator=(const BlockArray& other) {
    if (this != &other) {
      BlockArray copy(other);
      swap(copy);
    }
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return at(i); }
  const T& operator[](std::size_t i) const { return const_cast<BlockArray*>(this)->at(i); }
  T& back() { return cur_[-1]; }

  void push_back(const T& value) {
    if (cur_ == end_) grow();
    *cur_++ = value;
    ++size_;
  }
  void clear() { BlockArray().swap(*this); }
  // Bytes allocated, used or not.
  std::size_t capacityBytes() const {
    std::size_t n = 0;
    for (std::size_t k = 0; k < blocks_.size(); ++k) n += blockSize(k);
    return n * sizeof(T);
  }

  void swap(BlockArray& other) noexcept {
    blocks_.swap(other.blocks_);
    std::swap(size_, other.size_);
    std::swap(cur_, other.cur_);
    std::swap(end_, other.end_);
  }

 private:
  static constexpr unsigned kFirstShift = 8;
  static constexpr unsigned kGrowingBlocks = 9;  // 256 ... 65,536
  static constexpr unsigned kLastShift = kFirstShift + kGrowingBlocks - 1;
  static constexpr std::size_t kGrowingElements = ((std::size_t(1) << kGrowingBlocks) - 1) << kFirstShift;

  static std::size_t blockSize(std::size_t k) {
    return std::size_t(1) << (k < kGrowingBlocks ? kFirstShift + k : kLastShift);
  }
  T& at(std::size_t i) {
    if (i < kGrowingElements) {
      const unsigned k = unsigned(std::bit_width((i >> kFirstShift) + 1)) - 1;
      return blocks_[k][i - (((std::size_t(1) << k) - 1) << kFirstShift)];
    }
    const std::size_t j = i - kGrowingElements;
    return blocks_[kGrowingBlocks + (j >> kLastShift)][j & ((std::size_t(1) << kLastShift) - 1)];
  }
  void grow() {
    const std::size_t n = blockSize(blocks_.size());
    blocks_.emplace_back(new T[n]);  // left uninitialised: pages are touched only as rows arrive
    cur_ = blocks_.back().get();
    end_ = cur_ + n;
  }
  void copyFrom(const BlockArray& other) {
    for (std::size_t k = 0; k < other.blocks_.size(); ++k) {
      grow();
      const std::size_t before = k < kGrowingBlocks ? ((std::size_t(1) << k) - 1) << kFirstShift
                                                    : kGrowingElements + ((k - kGrowingBlocks) << kLastShift);
      const std::size_t used = std::min(blockSize(k), other.size_ - before);
      std::copy(other.blocks_[k].get(), other.blocks_[k].get() + used, cur_);
      cur_ += used;
      size_ += used;
    }
  }

  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
  T* cur_ = nullptr;
  T* end_ = nullptr;
};

// The text bytes of one column, in blocks. A row's text always lies within
// one block; offsets count the bytes of all blocks as if they were one.
class TextPool {
 public:
  TextPool() = default;
  TextPool(TextPool&&) noexcept = default;
  TextPool& operator=(TextPool&&) noexcept = default;
  TextPool(const TextPool& other);
  TextPool& operator=(const TextPool& other);

  std::size_t size() const { return size_; }
  // Room for up to `bytes` more bytes in one piece; valid until the next call.
  char* room(std::size_t bytes) {
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < bytes) addBlock(bytes);
    return blocks_.back().data.get() + blocks_.back().used;
  }
  // Takes `bytes` of the room just given.
  void added(std::size_t bytes) {
    blocks_.back().used += bytes;
    size_ += bytes;
  }
  void append(std::string_view text);
  // The bytes [begin, end), which must be one row's text.
  std::string_view view(std::size_t begin, std::size_t end) const;
  // About `bytes` more will come: the next block is made that large, once.
  void expect(std::size_t bytes);
  std::size_t capacityBytes() const;

 private:
  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t start = 0, used = 0, capacity = 0;
  };
  void addBlock(std::size_t atLeast);

  std::vector<Block> blocks_;
  std::size_t size_ = 0;
  std::size_t expected_ = 0;
};

struct Column {
  FieldKind kind = FieldKind::String;
  TextPool pool;                     // text columns: every row's bytes, back to back
  BlockArray<std::uint32_t> ends;    // text columns: end of row r in the pool
  BlockArray<double> numbers;        // numeric columns
  BlockArray<std::uint64_t> nulls;   // one bit per row

  bool text() const { return kind == FieldKind::String; }
  // Rows the column holds.
  std::size_t rows() const { return text() ? ends.size() : numbers.size(); }
  bool isNull(std::size_t row) const { return (nulls[row >> 6] >> (row & 63)) & 1u; }
  void setNull(std::size_t row, bool null) {
    const std::uint64_t bit = std::uint64_t(1) << (row & 63);
    if (null)
      nulls[row >> 6] |= bit;
    else
      nulls[row >> 6] &= ~bit;
  }
  std::string_view textAt(std::size_t row) const { return pool.view(row ? ends[row - 1] : 0, ends[row]); }
  std::size_t capacityBytes() const;
};

// A whole packet: its field descriptors and one column per field. A decoder
// may leave out the columns its reader does not want: those hold no rows.
struct DecodedPacket {
  std::vector<FieldDesc> fields;
  std::vector<Column> columns;  // parallel to fields
  std::size_t rows = 0;

  std::size_t capacityBytes() const;
};

// The rows one by one, for small packets (tests, tools); every column must be
// there.
Packet toPacket(const DecodedPacket& packet);

// Fills a DecodedPacket from a PacketSink's calls (the whole-text decoder, a
// local query). Values must come as a decoder sends them: per row one value
// per field, in field order; anything else is a std::logic_error.
class PacketBuilder : public PacketSink {
 public:
  // Only the packet columns marked true are stored (set before fields()).
  void keepOnly(std::vector<bool> keep) { keep_ = std::move(keep); }
  void fields(const std::vector<FieldDesc>& fields) override;
  void beginRow() override;
  void null(std::size_t column) override;
  // Raises DecodeError when the column's text passes 4 GiB.
  void string(std::size_t column, std::string_view text) override;
  void number(std::size_t column, double value) override;
  void endRow() override;
  void reserveRows(std::size_t rows) override;
  bool inRow() const { return inRow_; }
  bool haveFields() const { return haveFields_; }
  // The packet so far; the builder is empty afterwards.
  DecodedPacket take();

 private:
  Column* column(std::size_t packetColumn);

  DecodedPacket packet_;
  std::vector<bool> keep_;
  std::size_t valuesInRow_ = 0;
  bool inRow_ = false, haveFields_ = false;
};

}  // namespace wire
