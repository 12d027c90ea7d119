#pragma once
// A ZIP container read from bytes in memory and one written to bytes in memory, on
// libzip. Entries are read in their stored order; an entry's content can be streamed
// in chunks, so a large part is never held whole. Names are UTF-8 both ways.
//
// Every failure is an XlsxError.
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

struct ZipEntry {
  std::string name;
  bool isDirectory = false;
  uint64_t size = 0;  // uncompressed
};

// One entry's uncompressed content, read chunk by chunk.
class ZipEntryStream {
 public:
  ZipEntryStream(ZipEntryStream&&) noexcept;
  ~ZipEntryStream();
  // The next chunk; empty once the entry is read through. A damaged entry (a CRC
  // mismatch, a truncated stream) throws.
  std::string_view next();
  bool atEnd() const { return _end; }

 private:
  friend class ZipReader;
  ZipEntryStream(zip_file* file, std::string name);
  zip_file* _file = nullptr;
  std::string _name;
  std::vector<char> _buffer;
  bool _end = false;
};

class ZipReader {
 public:
  // The bytes must outlive the reader (they are not copied). Throws for empty bytes and
  // anything that is not a readable ZIP archive.
  explicit ZipReader(std::string_view bytes);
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
