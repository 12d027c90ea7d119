#pragma once
// A ZIP container read from bytes in memory and one written to bytes in memory, on
// libzip. Entries are read in their stored order; an entry's content can be streamed
// in chunks, so a large part is never held whole. Names are UTF-8 both ways.
//
// A container may say anything about its sizes, so reading counts the bytes as they
// inflate and stops at the limits below with an XlsxLimitError naming the limit. Every
// other failure is an XlsxError.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_file;

namespace vp {

struct ZipLimits {
  uint64_t entryBytes = uint64_t(256) << 20;  // inflated, of one entry
  uint64_t totalBytes = uint64_t(1) << 30;    // inflated, of every entry read through one reader
  size_t entries = 10'000;
};

// "256 MB", "1 GB", "64 KB", "1,500 bytes": a limit as the user reads it.
std::string byteSizeText(uint64_t bytes);

struct ZipEntry {
  std::string name;
  bool isDirectory = false;
  uint64_t size = 0;  // uncompressed, as the container declares it
};

// One entry's uncompressed content, read chunk by chunk.
class ZipEntryStream {
 public:
  ZipEntryStream(ZipEntryStream&&) noexcept;
  ~ZipEntryStream();
  // The next chunk; empty once the entry is read through. A damaged entry (a CRC
  // mismatch, a truncated stream) throws, and so does one that inflates past a limit.
  std::string_view next();
  bool atEnd() const { return _end; }

 private:
  friend class ZipReader;
  ZipEntryStream(zip_file* file, std::string name, const ZipLimits& limits, uint64_t& inflated);
  zip_file* _file = nullptr;
  std::string _name;
  std::vector<char> _buffer;
  bool _end = false;
  ZipLimits _limits;
  uint64_t _read = 0;
  uint64_t* _inflated = nullptr;  // the reader's count over all its entries; not owned
};

class ZipReader {
 public:
  // The bytes must outlive the reader (they are not copied). Throws for empty bytes,
  // anything that is not a readable ZIP archive and one with more entries than allowed.
  explicit ZipReader(std::string_view bytes, const ZipLimits& limits = {});
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  const std::vector<ZipEntry>& entries() const { return _entries; }
  // Index of the file entry of that exact name; -1 when there is none.
  int64_t find(std::string_view name) const;
  ZipEntryStream open(size_t index) const;
  // The whole uncompressed content of one entry.
  std::string read(size_t index) const;

 private:
  friend class ZipWriter;
  zip* _archive = nullptr;
  std::vector<ZipEntry> _entries;
  ZipLimits _limits;
  mutable uint64_t _inflated = 0;
};

// Builds a new container in memory. Entries keep the order they were added in.
class ZipWriter {
 public:
  ZipWriter();
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  void addDirectory(const std::string& name);
  // `compress` false: the content is stored as it is.
  void addFile(const std::string& name, std::string content, bool compress = true);
  // The entry of another container, copied as it is stored (not re-compressed). The
  // reader must stay alive until finish().
  void copyEntry(const ZipReader& from, size_t index);
  // The container's bytes. The writer cannot be used afterwards.
  std::string finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace vp
