/*
 * Reads and writes ZIP archives in memory through libzip. A reader lists the entries when it is
 * built, then opens them as streams that inflate one chunk at a time; each stream counts its own
 * bytes and adds them to a total shared by all streams of that reader, and passing either limit
 * throws. A writer collects entries from memory or from a reader and produces the archive's bytes
 * in finish(). libzip borrows the memory it is given, so the input bytes must outlive the reader,
 * and a reader copied from must live until finish() is done.
 */
#include "services/import/xlsx/zip_archive.h"

#include <zip.h>

#include <cstdio>
#include <deque>

#include "domain/utils/number_formatters.h"
#include "services/import/xlsx/xlsx_error.h"

namespace vp {

namespace {

constexpr size_t kZipArchiveChunk = 64 * 1024;

std::string openFailure(int code) {
  switch (code) {
    case ZIP_ER_NOZIP:
      return "not a ZIP archive";
    case ZIP_ER_INCONS:
      return "damaged ZIP archive";
    case ZIP_ER_MEMORY:
      return "out of memory reading the ZIP archive";
    default: {
      zip_error_t e;
      zip_error_init_with_code(&e, code);
      std::string text = std::string("cannot open the ZIP archive: ") + zip_error_strerror(&e);
      zip_error_fini(&e);
      return text;
    }
  }
}

}  // namespace

// Names a unit only when it divides the size exactly, so a limit is never shown rounded: 268435456
// gives "256 MB", while 1536 is no whole number of KB and is written out in bytes.
std::string byteSizeText(uint64_t bytes) {
  constexpr uint64_t kKb = 1024, kMb = kKb * 1024, kGb = kMb * 1024;
  if (bytes >= kGb && bytes % kGb == 0) return std::to_string(bytes / kGb) + " GB";
  if (bytes >= kMb && bytes % kMb == 0) return std::to_string(bytes / kMb) + " MB";
  if (bytes >= kKb && bytes % kKb == 0) return std::to_string(bytes / kKb) + " KB";
  return formatNumberSeparated(0, static_cast<double>(bytes)) + (bytes == 1 ? " byte" : " bytes");
}

// The stream keeps a pointer to the reader's running total, so the reader must outlive it.
ZipEntryStream::ZipEntryStream(zip_file* file, std::string name, const ZipLimits& limits, uint64_t& inflated)
    : _file(file), _name(std::move(name)), _buffer(kZipArchiveChunk), _limits(limits), _inflated(&inflated) {}

ZipEntryStream::ZipEntryStream(ZipEntryStream&& other) noexcept
    : _file(other._file),
      _name(std::move(other._name)),
      _buffer(std::move(other._buffer)),
      _end(other._end),
      _limits(other._limits),
      _read(other._read),
      _inflated(other._inflated) {
  // Leaves the file to the new stream alone; otherwise both destructors would close it.
  other._file = nullptr;
}

ZipEntryStream::~ZipEntryStream() {
  if (_file) zip_fclose(_file);
}

XlsxLimitError ZipEntryStream::tooLarge(const std::string& name, const ZipLimits& limits) {
  return XlsxLimitError(name + " inflates to more than " + byteSizeText(limits.entryBytes) +
                        ", the most one part may hold");
}

// Returns the next inflated chunk, valid until the following call because it views the stream's
// own buffer. An empty view means the end, and stays the answer from then on.
std::string_view ZipEntryStream::next() {
  if (_end) return {};
  const zip_int64_t n = zip_fread(_file, _buffer.data(), _buffer.size());
  if (n < 0) throw XlsxError("damaged entry " + _name + ": " + zip_error_strerror(zip_file_get_error(_file)));
  if (n == 0) {
    _end = true;
    return {};
  }
  // Counted after the read, so a stream goes at most one chunk past a limit before it throws.
  // Reading an entry twice adds to the shared total twice.
  _read += static_cast<uint64_t>(n);
  *_inflated += static_cast<uint64_t>(n);
  if (_read > _limits.entryBytes) throw tooLarge(_name, _limits);
  if (*_inflated > _limits.totalBytes)
    throw XlsxLimitError("its parts inflate to more than " + byteSizeText(_limits.totalBytes) +
                         " in all, the most a workbook may hold");
  return {_buffer.data(), static_cast<size_t>(n)};
}

ZipReader::ZipReader(std::string_view bytes, const ZipLimits& limits) : _limits(limits) {
  if (bytes.empty()) throw XlsxError("empty file");
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the bytes; it does not copy them either.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    throw XlsxError("out of memory reading the ZIP archive");
  }
  _archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!_archive) {
    const int code = zip_error_code_zip(&error);
    // The archive takes over the source only when opening succeeds, so here it still has to be
    // freed.
    zip_source_free(source);
    zip_error_fini(&error);
    throw XlsxError(openFailure(code));
  }
  zip_error_fini(&error);
  const zip_int64_t count = zip_get_num_entries(_archive, 0);
  // Checked before the list is reserved, so an excessive count costs no memory here. Exactly the
  // limit is accepted.
  if (count > 0 && static_cast<uint64_t>(count) > _limits.entries) {
    // A constructor that throws gets no destructor call, so the archive is released by hand.
    zip_discard(_archive);
    _archive = nullptr;
    throw XlsxLimitError("it holds more than " + formatNumberSeparated(0, static_cast<double>(_limits.entries)) +
                         " entries, the most a workbook may hold");
  }
  _entries.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    const char* name = zip_get_name(_archive, static_cast<zip_uint64_t>(i), 0);
    if (!name || zip_stat_index(_archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
      zip_discard(_archive);
      _archive = nullptr;
      throw XlsxError("damaged ZIP archive");
    }
    ZipEntry e;
    e.name = name;
    e.isDirectory = !e.name.empty() && e.name.back() == '/';
    // An unknown size becomes 0, which passes the check in open() and leaves the limit to the
    // stream's own count.
    e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    _entries.push_back(std::move(e));
  }
}

ZipReader::~ZipReader() {
  if (_archive) zip_discard(_archive);
}

// Exact, case-sensitive match; the first of several equal names wins, and -1 means none.
int64_t ZipReader::find(std::string_view name) const {
  for (size_t i = 0; i < _entries.size(); ++i)
    if (!_entries[i].isDirectory && _entries[i].name == name) return static_cast<int64_t>(i);
  return -1;
}

ZipEntryStream ZipReader::open(size_t index) const {
  // at() throws on an index out of range, which makes the unchecked access below valid.
  const std::string& name = _entries.at(index).name;
  // An honest header lets a bomb be refused before any of it is read; a lying one is
  // still caught by the stream's count of what really inflates.
  if (_entries[index].size > _limits.entryBytes) throw ZipEntryStream::tooLarge(name, _limits);
  zip_file_t* file = zip_fopen_index(_archive, index, 0);
  if (!file) throw XlsxError("cannot read " + name + ": " + zip_strerror(_archive));
  return ZipEntryStream(file, name, _limits, _inflated);
}

std::string ZipReader::read(size_t index) const {
  ZipEntryStream stream = open(index);
  std::string out;
  // Relies on next() returning an empty view only at the end.
  for (std::string_view chunk = stream.next(); !chunk.empty(); chunk = stream.next()) out.append(chunk);
  return out;
}

struct ZipWriter::Impl {
  zip_source_t* buffer = nullptr;
  zip_t* archive = nullptr;
  // A deque, because adding to it leaves earlier strings where they are; a vector could move them
  // and break the pointers libzip holds.
  std::deque<std::string> contents;  // alive until the archive is closed
  bool any = false;

  void fail(const std::string& what) {
    throw XlsxError("cannot write the ZIP archive (" + what + "): " + zip_strerror(archive));
  }
};

ZipWriter::ZipWriter() : _impl(std::make_unique<Impl>()) {
  zip_error_t error;
  zip_error_init(&error);
  _impl->buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (_impl->buffer) {
    // Opening hands one reference to the archive, which drops it on close. This second one keeps
    // the buffer readable in finish() and is released by the destructor.
    zip_source_keep(_impl->buffer);
    _impl->archive = zip_open_from_source(_impl->buffer, ZIP_TRUNCATE, &error);
  }
  zip_error_fini(&error);
  if (!_impl->archive) {
    if (_impl->buffer) zip_source_free(_impl->buffer);
    throw XlsxError("cannot write the ZIP archive");
  }
}

ZipWriter::~ZipWriter() {
  if (_impl->archive) zip_discard(_impl->archive);
  if (_impl->buffer) zip_source_free(_impl->buffer);
}

void ZipWriter::addDirectory(const std::string& name) {
  if (zip_dir_add(_impl->archive, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) _impl->fail(name);
  _impl->any = true;
}

void ZipWriter::addFile(const std::string& name, std::string content, bool compress) {
  // The content is only read when the archive is closed, so it is stored first and libzip gets a
  // pointer to the stored copy.
  const std::string& kept = _impl->contents.emplace_back(std::move(content));
  zip_source_t* source = zip_source_buffer(_impl->archive, kept.data(), kept.size(), 0);
  if (!source) _impl->fail(name);
  const zip_int64_t index = zip_file_add(_impl->archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // Only a successful add takes over the source.
    zip_source_free(source);
    _impl->fail(name);
  }
  if (!compress && zip_set_file_compression(_impl->archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
    _impl->fail(name);
  _impl->any = true;
}

void ZipWriter::copyEntry(const ZipReader& from, size_t index) {
  const ZipEntry& entry = from.entries().at(index);
  if (entry.isDirectory) {
    std::string name = entry.name;
    // zip_dir_add appends the slash itself.
    name.pop_back();
    addDirectory(name);
    return;
  }
  // 0 and -1 select the whole entry, from its start to its end. The data is fetched from the other
  // archive at close, not here.
  zip_source_t* source = zip_source_zip(_impl->archive, from._archive, index, 0, 0, -1);
  if (!source) _impl->fail(entry.name);
  if (zip_file_add(_impl->archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
    zip_source_free(source);
    _impl->fail(entry.name);
  }
  _impl->any = true;
}

// Closing writes the archive into the buffer, which is then read back. Call it once, last:
// afterwards there is no archive to add to. The result is empty when nothing was added or the
// buffer cannot be read.
std::string ZipWriter::finish() {
  if (zip_close(_impl->archive) != 0) _impl->fail("close");
  // A successful close has freed the archive, so the destructor must not discard it; after a
  // failed one the pointer stays and the destructor does.
  _impl->archive = nullptr;
  std::string out;
  zip_source_t* src = _impl->buffer;
  if (!_impl->any || zip_source_open(src) != 0) return out;
  if (zip_source_seek(src, 0, SEEK_END) == 0) {
    // The position at the end is the size: it sets the string's length before rewinding to read
    // everything in one call.
    const zip_int64_t size = zip_source_tell(src);
    if (size > 0 && zip_source_seek(src, 0, SEEK_SET) == 0) {
      out.resize(static_cast<size_t>(size));
      const zip_int64_t got = zip_source_read(src, out.data(), out.size());
      out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
  }
  zip_source_close(src);
  return out;
}

}  // namespace vp
