#include "domain/utils/trade_cells.h"

#include <algorithm>
#include <array>
#include <new>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>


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

// Never freed, so cells held by static objects may outlive any destructor.
const Json& nullJson() {
  static const Json* null = new Json();
  return *null;
}

// The keys this thread has met: every one of them is in the pool for good.
std::unordered_map<std::string_view, const CellKey*>& knownHere() {
  thread_local std::unordered_map<std::string_view, const CellKey*> known;
  return known;
}

}  // namespace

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

// A text cell's value: the text and a JSON value that borrows it, in one block shared by
// every cell holding an equal text read close by. Immutable but for its count.
struct CellText {
  Json json;  // first: a slot points at the block as at its value
  const std::string text;
  std::atomic<uint32_t> refs{1};
  explicit CellText(std::string t);
  ~CellText();
};

namespace {

using JsonAccess = nlohmann::detail::external_constructor<nlohmann::detail::value_t::discarded>;

}  // namespace

CellText::CellText(std::string t) : text(std::move(t)) { JsonAccess::borrowString(json, &text); }
CellText::~CellText() { (void)JsonAccess::giveBackString(json); }

namespace {

static_assert(std::is_standard_layout_v<CellText>, "a block's value is at its address");
static_assert(alignof(Json) > cell_slot::kTags, "slots keep their tag in the low bits");

void hold(CellText* t) noexcept { t->refs.fetch_add(1, std::memory_order_relaxed); }
void letGo(CellText* t) noexcept {
  if (t->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete t;
}

// Long texts are notes and lists that seldom repeat: not worth a slot.
constexpr size_t kLongestReused = 96;

// The texts this thread read lately. Prices, sizes and amounts come back within thousands of
// trades rather than hundreds, and are shared from a cache of thousands; a time to the second
// or a note is met once. A text goes into the cache the second time it is met, so that those
// met once do not push out the ones that come back (which were then held in a block of their
// own again and again: some 240,000 blocks more at 200,000 trades): a note of the texts met
// once tells them, and the last few of them are held, as a trade often holds one text in
// several cells. A list that is let go frees all but the cache's texts and the last few.
// Made on a thread's first text (some 300 KB): most threads never read cells.
struct RecentTexts {
  // Four ways a hash, each with the top of its text's hash (a look-up reads no text but the
  // one it finds) and whether it was met since a text last looked for room: a text that
  // comes in takes the first way not met from one its hash picks, so that texts of sheets
  // read before go first, and texts that come back in turn do not push each other out in turn.
  static constexpr size_t kWays = 4, kCached = 16384, kMet = 65536, kLast = 16;
  std::array<CellText*, kCached> cached{};
  std::array<uint16_t, kCached> cachedTag{};
  std::array<bool, kCached> cachedMet{};
  std::array<uint16_t, kMet> met{};  // a text met once: the top of its hash, two places a hash
  std::array<CellText*, kLast> last{};
  std::array<size_t, kLast> lastHash{};
  size_t lastNext = 0;
  ~RecentTexts() {
    for (CellText* t : cached)
      if (t) letGo(t);
    for (CellText* t : last)
      if (t) letGo(t);
  }
};

std::unique_ptr<RecentTexts>& recentTextsHere() noexcept {
  static thread_local std::unique_ptr<RecentTexts> recent;
  return recent;
}

RecentTexts& recentTexts() {
  auto& recent = recentTextsHere();
  if (!recent) recent = std::make_unique<RecentTexts>();
  return *recent;
}

template <class Text>
CellText* reusedText(Text&& text) {
  const std::string_view view(text);
  if (view.size() > kLongestReused) return new CellText(std::string(std::forward<Text>(text)));
  RecentTexts& recent = recentTexts();
  const size_t hash = std::hash<std::string_view>{}(view);
  const auto tag = static_cast<uint16_t>(hash >> 48);
  const size_t first = (hash & (RecentTexts::kCached / RecentTexts::kWays - 1)) * RecentTexts::kWays;
  for (size_t w = first; w < first + RecentTexts::kWays; ++w)
    if (CellText* t = recent.cached[w]; t && recent.cachedTag[w] == tag && t->text == view) {
      recent.cachedMet[w] = true;
      hold(t);
      return t;
    }
  for (size_t k = 0; k < RecentTexts::kLast; ++k)
    if (CellText* t = recent.last[k]; t && recent.lastHash[k] == hash && t->text == view) {
      hold(t);
      return t;
    }
  auto* made = new CellText(std::string(std::forward<Text>(text)));
  // Two places a hash, so that two texts met in turn at one place do not wipe each other out.
  uint16_t* metAt = &recent.met[hash & (RecentTexts::kMet - 2)];
  const auto metTag = static_cast<uint16_t>(tag | 1u);  // 0: no text met there
  if (metAt[0] == metTag || metAt[1] == metTag) {
    size_t w = first;
    while (w < first + RecentTexts::kWays && recent.cached[w]) ++w;
    if (w == first + RecentTexts::kWays) {
      const size_t from = hash >> 32;
      for (size_t i = 0;; ++i) {
        w = first + ((from + i) & (RecentTexts::kWays - 1));
        if (!std::exchange(recent.cachedMet[w], false) || i == RecentTexts::kWays) break;
      }
      letGo(recent.cached[w]);
    }
    recent.cached[w] = made;
    recent.cachedTag[w] = tag;
    recent.cachedMet[w] = true;
    hold(made);
    return made;
  }
  metAt[metAt[0] == 0 ? 0 : metAt[1] == 0 ? 1 : (hash >> 33) & 1] = metTag;
  const size_t k = std::exchange(recent.lastNext, (recent.lastNext + 1) % RecentTexts::kLast);
  if (recent.last[k]) letGo(recent.last[k]);
  recent.last[k] = made;
  recent.lastHash[k] = hash;
  hold(made);
  return made;
}

// Fixed values, never freed as nullJson() is.
const Json& fixedBool(bool b) {
  static const Json* yes = new Json(true);
  static const Json* no = new Json(false);
  return b ? *yes : *no;
}

uintptr_t sharedSlot(CellText* t) noexcept { return reinterpret_cast<uintptr_t>(&t->json) | cell_slot::kShared; }
uintptr_t fixedSlot(const Json& v) noexcept { return reinterpret_cast<uintptr_t>(&v) | cell_slot::kFixed; }
uintptr_t ownedSlot(Json* v) noexcept { return reinterpret_cast<uintptr_t>(v); }
CellText* textOf(uintptr_t slot) noexcept { return reinterpret_cast<CellText*>(slot & ~cell_slot::kTags); }

// The slot of a value: a text shared, null and true/false fixed, anything else its own.
uintptr_t slotOf(Json&& value) {
  if (value.is_string()) return sharedSlot(reusedText(std::move(value.get_ref<std::string&>())));
  if (value.is_null()) return fixedSlot(nullJson());
  if (value.is_boolean()) return fixedSlot(fixedBool(value.get<bool>()));
  return ownedSlot(new Json(std::move(value)));
}

Json* inBlock(uintptr_t slot) noexcept { return reinterpret_cast<Json*>(slot & ~cell_slot::kTags); }

void release(uintptr_t slot) noexcept {
  switch (cell_slot::tag(slot)) {
    case cell_slot::kOwned:
      delete reinterpret_cast<Json*>(slot);
      break;
    case cell_slot::kInBlock:
      inBlock(slot)->~Json();  // its memory goes with the block
      break;
    case cell_slot::kShared:
      letGo(textOf(slot));
      break;
    default:
      break;
  }
}

uintptr_t copyOf(uintptr_t slot) {
  switch (cell_slot::tag(slot)) {
    case cell_slot::kOwned:
    case cell_slot::kInBlock:
      return ownedSlot(new Json(cell_slot::value(slot)));
    case cell_slot::kShared:
      hold(textOf(slot));
      return slot;
    default:
      return slot;
  }
}

uintptr_t* allocateSlots(size_t n) { return static_cast<uintptr_t*>(::operator new(n * sizeof(uintptr_t))); }

// A cell's own value (a number, an array, an object) is most often a number of 16 bytes,
// which the allocator would hand out as 32: the values a map is read with sit in its slots'
// block instead, after the slots, so a sheet of numbers costs half and one allocation.
bool ownedKind(const Json& v) noexcept { return !v.is_string() && !v.is_null() && !v.is_boolean(); }
static_assert(alignof(Json) <= alignof(uintptr_t) && sizeof(uintptr_t) % alignof(Json) == 0);

// Values left in a block whose slots move to a larger one: each becomes a value of its own.
void moveOutOfBlock(uintptr_t* slots, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (cell_slot::tag(slots[i]) != cell_slot::kInBlock) continue;
    Json* held = inBlock(slots[i]);
    auto* own = new Json(std::move(*held));
    held->~Json();
    slots[i] = ownedSlot(own);
  }
}


// The shapes this thread made or met last, by a hash of their keys: the maps of a sheet,
// read in a row or built cell by cell (every shorter list of the same keys on the way),
// find theirs here. Released when the thread ends; the cells that hold one keep it alive.
struct ShapeCache {
  std::array<CellShape*, 64> slots{};
  ~ShapeCache() {
    for (CellShape* s : slots)
      if (s) CellShape::letGo(s);
  }
};

size_t hashOfKeys(const CellKey* const* keys, size_t size) {
  uint64_t h = 0x9E3779B97F4A7C15ULL ^ size;
  for (size_t i = 0; i < size; ++i) h = (h ^ reinterpret_cast<uintptr_t>(keys[i])) * 0xFF51AFD7ED558CCDULL;
  return static_cast<size_t>(h ^ (h >> 29));
}

// Room for a list of keys being changed, kept by the thread.
std::vector<const CellKey*>& scratchKeys() {
  thread_local std::vector<const CellKey*> keys;
  keys.clear();
  return keys;
}

}  // namespace

CellShape* CellShape::of(const CellKey* const* keys, size_t size) {
  thread_local ShapeCache cache;
  const auto equal = [&](const CellShape* s) {
    return s && s->_size == size && std::equal(keys, keys + size, s->keys());
  };
  const size_t home = hashOfKeys(keys, size) & (cache.slots.size() - 1);
  CellShape** found = equal(cache.slots[home]) ? &cache.slots[home] : nullptr;
  // Two shapes whose keys hash alike both stay: the second goes to a free slot, and a miss at
  // home looks through the rest, so no shape is made twice while the cache has room.
  CellShape** free = cache.slots[home] ? nullptr : &cache.slots[home];
  for (size_t i = 0; !found && i < cache.slots.size(); ++i) {
    if (equal(cache.slots[i])) found = &cache.slots[i];
    else if (!free && !cache.slots[i]) free = &cache.slots[i];
  }
  if (found) {
    hold(*found);
    return *found;
  }
  void* memory = ::operator new(sizeof(CellShape) + size * sizeof(const CellKey*));
  auto* made = new (memory) CellShape();
  made->_size = static_cast<uint32_t>(size);
  std::copy(keys, keys + size, const_cast<const CellKey**>(made->keys()));
  hold(made);  // one for the caller, one for the cache
  CellShape*& slot = free ? *free : cache.slots[home];
  if (slot) letGo(slot);
  slot = made;
  return made;
}

void CellShape::letGo(CellShape* s) noexcept {
  if (s->_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    s->~CellShape();
    ::operator delete(s);
  }
}

int TradeCells::Builder::indexOf(const CellKey* key) const {
  for (size_t i = 0; i < _keys.size(); ++i)
    if (_keys[i] == key) return static_cast<int>(i);
  return -1;
}

size_t TradeCells::Builder::add(const CellKey* key) {
  _keys.push_back(key);
  _values.emplace_back();
  _texts.push_back(nullptr);
  return _keys.size() - 1;
}

Json& TradeCells::Builder::valueAt(size_t i) {
  if (_texts[i]) letGo(std::exchange(_texts[i], nullptr));
  return _values[i];
}

void TradeCells::Builder::setText(size_t i, std::string_view text) {
  CellText* made = reusedText(text);
  if (_texts[i]) letGo(_texts[i]);
  _texts[i] = made;
  _values[i] = nullptr;
}

void TradeCells::Builder::shareText(size_t i) {
  if (_texts[i] || !_values[i].is_string()) return;
  _texts[i] = reusedText(std::move(_values[i].get_ref<std::string&>()));
  _values[i] = nullptr;
}

TradeCells TradeCells::Builder::finish() {
  TradeCells out;
  const size_t n = _keys.size();
  if (n > 0) {
    size_t owned = 0;
    for (size_t i = 0; i < n; ++i) owned += !_texts[i] && ownedKind(_values[i]);
    out._slots = static_cast<uintptr_t*>(::operator new(n * sizeof(uintptr_t) + owned * sizeof(Json)));
    Json* next = reinterpret_cast<Json*>(out._slots + n);
    for (size_t i = 0; i < n; ++i) {
      if (_texts[i]) {
        out._slots[i] = sharedSlot(std::exchange(_texts[i], nullptr));
      } else if (ownedKind(_values[i])) {
        out._slots[i] = reinterpret_cast<uintptr_t>(new (next++) Json(std::move(_values[i]))) | cell_slot::kInBlock;
      } else {
        out._slots[i] = slotOf(std::move(_values[i]));
      }
    }
    out._capacity = static_cast<uint32_t>(n);
    out._shape = CellShape::of(_keys.data(), n);
  }
  _keys.clear();
  _values.clear();
  _texts.clear();  // every text was handed over
  return out;
}

void TradeCells::Builder::clear() noexcept {
  for (CellText* t : _texts)
    if (t) letGo(t);
  _keys.clear();
  _values.clear();
  _texts.clear();
}

TradeCells::TradeCells(const Json& object) {
  if (!object.is_object()) return;
  Builder b;
  for (const auto& [key, value] : object.get_ref<const Json::object_t&>()) {
    const size_t i = b.add(internCellKey(key));
    if (value.is_string()) b.setText(i, value.get_ref<const std::string&>());
    else b.valueAt(i) = value;
  }
  *this = b.finish();
}

TradeCells::TradeCells(Json&& object) {
  if (!object.is_object()) return;
  Builder b;
  for (auto& member : object.get_ref<Json::object_t&>()) {
    const size_t i = b.add(internCellKey(member.first));
    b.valueAt(i) = std::move(member.second);
  }
  *this = b.finish();
}

TradeCells::TradeCells(const TradeCells& o) {
  const size_t n = o.size();
  if (n == 0) return;
  _slots = allocateSlots(n);
  for (size_t i = 0; i < n; ++i) _slots[i] = copyOf(o._slots[i]);
  _capacity = static_cast<uint32_t>(n);
  CellShape::hold(o._shape);
  _shape = o._shape;
}

void TradeCells::clear() noexcept {
  if (_slots) {
    for (size_t i = size(); i-- > 0;) release(_slots[i]);
    ::operator delete(_slots);
  }
  if (_shape) CellShape::letGo(_shape);
  _shape = nullptr;
  _slots = nullptr;
  _capacity = 0;
}

void TradeCells::_own(size_t i) {
  auto* own = new Json(cell_slot::value(_slots[i]));
  release(_slots[i]);
  _slots[i] = ownedSlot(own);
}

void TradeCells::_setShape(const std::vector<const CellKey*>& keys) {
  CellShape* made = keys.empty() ? nullptr : CellShape::of(keys.data(), keys.size());
  if (_shape) CellShape::letGo(_shape);
  _shape = made;
}

void TradeCells::_append(const CellKey* key, uintptr_t slot) {
  const size_t n = size();
  if (n == _capacity) {
    // Grown by half again: a map built cell by cell is not copied at every cell.
    const size_t room = std::max<size_t>(4, n + n / 2 + 1);
    uintptr_t* grown = allocateSlots(room);
    moveOutOfBlock(_slots, n);
    std::copy(_slots, _slots + n, grown);
    ::operator delete(_slots);
    _slots = grown;
    _capacity = static_cast<uint32_t>(room);
  }
  _slots[n] = slot;
  std::vector<const CellKey*>& keys = scratchKeys();
  keys.assign(this->keys(), this->keys() + n);
  keys.push_back(key);
  _setShape(keys);
}

Json& TradeCells::_append(const CellKey* key) {
  auto* made = new Json();
  _append(key, ownedSlot(made));
  return *made;
}

Json& TradeCells::operator[](std::string_view key) {
  const CellKey* k = internCellKey(key);
  const size_t i = _indexOf(k);
  if (i != size()) return _mutableAt(i);
  return _append(k);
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

const Json& TradeCells::at(std::string_view key) const {
  if (const Json* v = get(key)) return *v;
  static const Json kNone = Json::object();
  return kNone.at(std::string(key));
}

size_t TradeCells::erase(std::string_view key) {
  auto it = find(key);
  if (it == end()) return 0;
  erase(const_iterator(it));
  return 1;
}

TradeCells::iterator TradeCells::erase(const_iterator at) {
  const size_t index = at.index();
  const size_t n = size();
  if (index >= n) return end();
  release(_slots[index]);
  std::copy(_slots + index + 1, _slots + n, _slots + index);
  std::vector<const CellKey*>& keys = scratchKeys();
  keys.assign(this->keys(), this->keys() + n);
  keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(index));
  _setShape(keys);
  if (n == 1) clear();
  return iterator(this, index);
}

void TradeCells::update(const TradeCells& other) {
  for (size_t j = 0; j < other.size(); ++j) {
    const CellKey* k = other.keys()[j];
    const uintptr_t copy = copyOf(other._slots[j]);
    const size_t i = _indexOf(k);
    if (i == size()) {
      _append(k, copy);
    } else {
      release(_slots[i]);
      _slots[i] = copy;
    }
  }
}

Json TradeCells::toJson() const {
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  const size_t n = size();
  members.reserve(n);
  for (size_t i = 0; i < n; ++i) members.emplace_back(keys()[i]->text, valueAt(i));
  return out;
}

std::string TradeCells::dump(int indent, char indentChar, bool ensureAscii, Json::error_handler_t handler) const {
  return toJson().dump(indent, indentChar, ensureAscii, handler);
}

bool TradeCells::operator==(const TradeCells& o) const {
  const size_t n = size();
  if (n != o.size()) return false;
  if (_shape != o._shape && !std::equal(keys(), keys() + n, o.keys())) return false;
  for (size_t i = 0; i < n; ++i)
    if (valueAt(i) != o.valueAt(i)) return false;
  return true;
}

bool TradeCells::operator==(const Json& other) const {
  if (!other.is_object()) return false;
  const auto& members = other.get_ref<const Json::object_t&>();
  const size_t n = size();
  if (members.size() != n) return false;
  const auto* m = members.data();
  for (size_t i = 0; i < n; ++i, ++m)
    if (m->first != keys()[i]->text || m->second != valueAt(i)) return false;
  return true;
}

void forgetRecentCellTexts() noexcept { recentTextsHere().reset(); }

std::string toCompactJson(const TradeCells& cells) {
  // Written member by member with the JSON type's own serializer, so the text is the one
  // toCompactJson(cells.toJson()) gives, without building that object.
  std::string out;
  const size_t n = cells.size();
  out.reserve(n * 48 + 2);
  out += '{';
  {
    nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                              Json::error_handler_t::replace);
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) out += ',';
      out += cells.keys()[i]->quoted;
      out += ':';
      writer.dump(cells.valueAt(i), false, false, 0);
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
    : _tradeCells(&cells), _keys(cells.keys()), _slots(cells._slots), _size(cells.size()), _isObject(true) {
  // An empty TradeCells has no storage at all: keep the view on its side.
  if (!_slots) {
    static const uintptr_t kNoValue = fixedSlot(nullJson());
    static const CellKey* const kNoKey = nullptr;
    _slots = &kNoValue;
    _keys = &kNoKey;
  }
}

CellsRef::const_iterator CellsRef::find(std::string_view key) const {
  if (_slots) {
    const CellKey* k = findCellKey(key);
    size_t i = 0;
    if (k)
      while (i != _size && _keys[i] != k) ++i;
    else
      i = _size;
    return const_iterator(_keys + i, _slots + i, nullptr);
  }
  const Pair* p = _pairs;
  const Pair* const stop = _pairs + _size;
  while (p != stop && p->first != key) ++p;
  return const_iterator(nullptr, nullptr, p);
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
