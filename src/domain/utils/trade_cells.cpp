#include "domain/utils/trade_cells.h"

#include <array>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "domain/utils/shared_text.h"

// The JSON type lets its own constructors set a value's kind and storage. This one, of a
// kind it never builds itself, lets a cell's value point at a shared text without owning
// it and take that pointer back before the value is destroyed.
NLOHMANN_JSON_NAMESPACE_BEGIN
namespace detail {
template <>
struct external_constructor<value_t::discarded> {
  // `j` must hold no storage of its own (null, a bool or a number).
  static void borrowString(vp::Json& j, const std::string* text) noexcept {
    j.m_type = value_t::string;
    j.m_value.string = const_cast<std::string*>(text);
  }
  // The string of a borrowing value, which is left null.
  static const std::string* giveBackString(vp::Json& j) noexcept {
    const std::string* text = j.m_value.string;
    j.m_type = value_t::null;
    j.m_value.string = nullptr;
    return text;
  }
  static const std::string* stringOf(const vp::Json& j) noexcept { return j.m_value.string; }
};
}  // namespace detail
NLOHMANN_JSON_NAMESPACE_END

namespace vp {

namespace {

// The shared pool, in shards so that threads reading at once seldom wait on one lock; each
// thread also keeps the keys it has met, so most look-ups take no lock at all.
constexpr size_t kShards = 32;

struct Shard {
  std::mutex mutex;
  std::unordered_map<std::string_view, const CellKey*> keys;
};

std::array<Shard, kShards>& shards() {
  // Never destroyed: cell maps held by static objects may outlive any destructor order.
  static auto* pool = new std::array<Shard, kShards>();
  return *pool;
}

const CellKey* internShared(std::string_view key, size_t hash) {
  Shard& shard = shards()[hash % kShards];
  std::lock_guard lock(shard.mutex);
  auto it = shard.keys.find(key);
  if (it != shard.keys.end()) return it->second;
  auto* made = new CellKey{std::string(key), toCompactJson(Json(std::string(key)))};
  shard.keys.emplace(std::string_view(made->text), made);
  return made;
}

const Json& nullJson() {
  static const Json null;
  return null;
}

// The keys this thread has met: every one of them is in the pool for good.
std::unordered_map<std::string_view, const CellKey*>& knownHere() {
  thread_local std::unordered_map<std::string_view, const CellKey*> known;
  return known;
}

using JsonAccess = nlohmann::detail::external_constructor<nlohmann::detail::value_t::discarded>;

}  // namespace

TradeCells::Entry::Entry(const CellKey* key, const Json& value) : Entry(key) {
  if (value.is_string()) setText(value.get_ref<const std::string&>());
  else _value = value;
}

TradeCells::Entry::Entry(const CellKey* key, Json&& value) : Entry(key) {
  _value = std::move(value);
  shareText();
}

void TradeCells::Entry::setText(std::string_view text) {
  if (sharesText()) _letGo();
  _value = nullptr;
  JsonAccess::borrowString(_value, SharedText::reused(text).releaseText());
  _key |= kShared;
}

void TradeCells::Entry::shareText() {
  if (sharesText() || !_value.is_string()) return;
  const std::string* text = SharedText::reused(std::move(_value.get_ref<std::string&>())).releaseText();
  _value = nullptr;
  JsonAccess::borrowString(_value, text);
  _key |= kShared;
}

void TradeCells::Entry::_holdSame(const Entry& o) {
  const std::string* text = JsonAccess::stringOf(o._value);
  SharedText::addRef(text);
  JsonAccess::borrowString(_value, text);
}

void TradeCells::Entry::_letGo() noexcept {
  SharedText::dropRef(JsonAccess::giveBackString(_value));
  _key &= ~kShared;
}

void TradeCells::Entry::_own() {
  std::string copy = _value.get_ref<const std::string&>();
  _letGo();
  _value = std::move(copy);
}

const CellKey* internCellKey(std::string_view key) {
  auto& known = knownHere();
  if (auto it = known.find(key); it != known.end()) return it->second;
  const CellKey* shared = internShared(key, std::hash<std::string_view>{}(key));
  known.emplace(std::string_view(shared->text), shared);
  return shared;
}

const CellKey* findCellKey(std::string_view key) {
  auto& known = knownHere();
  if (auto it = known.find(key); it != known.end()) return it->second;
  Shard& shard = shards()[std::hash<std::string_view>{}(key) % kShards];
  const CellKey* shared = nullptr;
  {
    std::lock_guard lock(shard.mutex);
    auto it = shard.keys.find(key);
    if (it == shard.keys.end()) return nullptr;
    shared = it->second;
  }
  known.emplace(std::string_view(shared->text), shared);
  return shared;
}

TradeCells::TradeCells(const Json& object) {
  if (!object.is_object()) return;
  const auto& members = object.get_ref<const Json::object_t&>();
  _entries.reserve(members.size());
  for (const auto& [key, value] : members) _entries.emplace_back(internCellKey(key), value);
}

TradeCells::TradeCells(Json&& object) {
  if (!object.is_object()) return;
  auto& members = object.get_ref<Json::object_t&>();
  _entries.reserve(members.size());
  for (auto& member : members) _entries.emplace_back(internCellKey(member.first), std::move(member.second));
}

TradeCells TradeCells::fromEntries(std::vector<Entry> entries) {
  TradeCells cells;
  cells._entries = std::move(entries);
  return cells;
}

Json& TradeCells::operator[](std::string_view key) {
  const CellKey* k = internCellKey(key);
  auto it = find(k);
  if (it != end()) return *it;
  return _entries.emplace_back(k).mutableValue();
}

const Json& TradeCells::operator[](std::string_view key) const {
  const Json* v = get(key);
  return v ? *v : nullJson();
}

Json& TradeCells::at(std::string_view key) {
  if (Json* v = get(key)) return *v;
  // The JSON type's own error, so callers catch what they always caught.
  static const Json kNone = Json::object();
  (void)kNone.at(std::string(key));
  throw std::logic_error("unreachable");
}

const Json& TradeCells::at(std::string_view key) const { return const_cast<TradeCells*>(this)->at(key); }

size_t TradeCells::erase(std::string_view key) {
  auto it = find(key);
  if (it == end()) return 0;
  erase(const_iterator(it));
  return 1;
}

TradeCells::iterator TradeCells::erase(const_iterator at) {
  const auto index = at.entry() - _entries.data();
  auto next = _entries.erase(_entries.begin() + index);
  return iterator(_entries.data() + (next - _entries.begin()));
}

void TradeCells::update(const TradeCells& other) {
  for (const Entry& e : other._entries) {
    auto it = find(e.key());
    if (it != end()) {
      *it.entry() = e;
    } else {
      _entries.push_back(e);
    }
  }
}

Json TradeCells::toJson() const {
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  members.reserve(_entries.size());
  for (const Entry& e : _entries) members.emplace_back(e.key()->text, e.value());
  return out;
}

std::string TradeCells::dump(int indent, char indentChar, bool ensureAscii, Json::error_handler_t handler) const {
  return toJson().dump(indent, indentChar, ensureAscii, handler);
}

bool TradeCells::operator==(const Json& other) const {
  if (!other.is_object()) return false;
  const auto& members = other.get_ref<const Json::object_t&>();
  if (members.size() != _entries.size()) return false;
  const auto* m = members.data();
  for (const Entry& e : _entries) {
    if (m->first != e.key()->text || m->second != e.value()) return false;
    ++m;
  }
  return true;
}

std::string toCompactJson(const TradeCells& cells) {
  // Written member by member with the JSON type's own serializer, so the text is the one
  // toCompactJson(cells.toJson()) gives, without building that object.
  std::string out;
  out.reserve(cells.size() * 48 + 2);
  out += '{';
  {
    nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                              Json::error_handler_t::replace);
    bool first = true;
    for (const auto& e : cells.entries()) {
      if (!first) out += ',';
      first = false;
      out += e.key()->quoted;
      out += ':';
      writer.dump(e.value(), false, false, 0);
    }
  }
  out += '}';
  return out;
}

CellsRef::CellsRef(const Json& cells) {
  if (!cells.is_object()) return;
  const auto& members = cells.get_ref<const Json::object_t&>();
  _pairs = members.data();
  _size = members.size();
  _isObject = true;
}

CellsRef::CellsRef(const TradeCells& cells)
    : _tradeCells(&cells), _cells(cells.entries().data()), _size(cells.size()), _isObject(true) {
  // An empty TradeCells may have no storage at all: keep the view on its side.
  if (!_cells) {
    static const TradeCells::Entry kNoEntry(nullptr);
    _cells = &kNoEntry;
  }
}

CellsRef::const_iterator CellsRef::find(std::string_view key) const {
  if (_cells) {
    const CellKey* k = findCellKey(key);
    const TradeCells::Entry* e = _cells;
    const TradeCells::Entry* const stop = _cells + _size;
    while (e != stop && e->key() != k) ++e;
    return const_iterator(e, nullptr);
  }
  const Pair* p = _pairs;
  const Pair* const stop = _pairs + _size;
  while (p != stop && p->first != key) ++p;
  return const_iterator(nullptr, p);
}

const Json& CellsRef::operator[](std::string_view key) const {
  const Json* v = get(key);
  return v ? *v : nullJson();
}

const Json& CellsRef::at(std::string_view key) const {
  if (const Json* v = get(key)) return *v;
  static const Json kNone = Json::object();
  return kNone.at(std::string(key));
}

Json CellsRef::toJson() const {
  if (_tradeCells) return _tradeCells->toJson();
  if (!_isObject) return Json::object();
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  members.reserve(_size);
  for (const Pair* p = _pairs; p != _pairs + _size; ++p) members.emplace_back(p->first, p->second);
  return out;
}

const Json& jsonMember(CellsRef cells, std::string_view key) { return cells[key]; }
const Json& jsonMember(const TradeCells& cells, std::string_view key) { return cells[key]; }

}  // namespace vp
