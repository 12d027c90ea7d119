/*
 * Reads an update feed into items, orders versions and picks the release to offer. parseAppcast
 * produces the list, and newestUpdate filters it by platform and address and ranks it with
 * compareVersions, which splits versions into dotted pieces and compares them one by one. The
 * address helpers derive a platform's feed name and decide which addresses may be fetched.
 * Everything here works on its arguments alone and keeps no state between calls.
 */
#include "services/update/appcast.h"

#include <QHostAddress>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>

namespace vp::update {
namespace {

std::string appcastText(QStringView v) { return v.toString().trimmed().toStdString(); }

// One dot-separated piece: numbers compare as numbers and rank before words.
int compareVersionPiece(const std::string& a, const std::string& b) {
  // A piece counts as a number only when it is non-empty and all digits. The unsigned char
  // parameter matters because isdigit is undefined for negative values.
  const bool an = !a.empty() && std::all_of(a.begin(), a.end(), [](unsigned char c) { return std::isdigit(c); });
  const bool bn = !b.empty() && std::all_of(b.begin(), b.end(), [](unsigned char c) { return std::isdigit(c); });
  if (an && bn) {
    // Numbers are compared as text, so no length of digits can overflow. With leading zeros gone,
    // the longer one is larger: "007" becomes "7" and ranks below "10". Equal lengths compare
    // digit by digit, and all zeros become an empty string.
    const size_t az = a.find_first_not_of('0'), bz = b.find_first_not_of('0');
    const std::string at = az == std::string::npos ? "" : a.substr(az);
    const std::string bt = bz == std::string::npos ? "" : b.substr(bz);
    if (at.size() != bt.size()) return at.size() < bt.size() ? -1 : 1;
    return at.compare(bt) < 0 ? -1 : (at == bt ? 0 : 1);
  }
  if (an != bn) return an ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// Empty pieces are kept: "1..2" gives "1", "" and "2", and an empty string gives one empty piece,
// so the result is never empty.
std::vector<std::string> splitVersionDots(const std::string& s) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == '.') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

// With padding a missing piece counts as "0", so "1.2" equals "1.2.0". Without it, the list that
// runs out first is older, so "beta" ranks before "beta.1".
int compareDotted(const std::string& a, const std::string& b, bool padWithZero) {
  const auto pa = splitVersionDots(a), pb = splitVersionDots(b);
  const size_t n = std::max(pa.size(), pb.size());
  for (size_t i = 0; i < n; ++i) {
    if (!padWithZero && (i >= pa.size() || i >= pb.size())) return i >= pa.size() ? -1 : 1;
    const std::string x = i < pa.size() ? pa[i] : "0", y = i < pb.size() ? pb[i] : "0";
    if (int c = compareVersionPiece(x, y)) return c;
  }
  return 0;
}

bool isLoopbackHost(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

}  // namespace

int compareVersions(const std::string& a, const std::string& b) {
  auto core = [](const std::string& v, std::string& pre) {
    // The '+' part goes first, so a dash inside it is not taken for a pre-release mark.
    // "1.2.3-beta.1+5" gives core "1.2.3" and pre-release "beta.1", while "1.0+a-b" gives just
    // "1.0".
    std::string s = v.substr(0, v.find('+'));
    const size_t dash = s.find('-');
    pre = dash == std::string::npos ? "" : s.substr(dash + 1);
    return dash == std::string::npos ? s : s.substr(0, dash);
  };
  std::string preA, preB;
  const std::string ca = core(a, preA), cb = core(b, preB);
  if (int c = compareDotted(ca, cb, true)) return c;
  // The cores are equal here. The side without a pre-release is the newer one, and two without are
  // equal.
  if (preA.empty() || preB.empty()) return preA.empty() == preB.empty() ? 0 : (preA.empty() ? 1 : -1);
  return compareDotted(preA, preB, false);
}

AppcastParse parseAppcast(const QByteArray& xml) {
  AppcastParse out;
  QXmlStreamReader reader(xml);
  std::optional<AppcastItem> item;
  bool sawRoot = false;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      sawRoot = true;
      // name() leaves out the namespace prefix, so a prefixed version element matches as well as a
      // plain one.
      const QStringView name = reader.name();
      if (name == u"item") {
        item = AppcastItem{};
      } else if (item && name == u"enclosure") {
        const QXmlStreamAttributes attributes = reader.attributes();
        for (const QXmlStreamAttribute& a : attributes) {
          const QStringView key = a.name();
          if (key == u"url") item->url = appcastText(a.value());
          else if (key == u"length") {
            bool ok = false;
            const qlonglong n = a.value().toString().trimmed().toLongLong(&ok);
            // A length that is negative or not a number stays unset, as if the feed had given
            // none.
            if (ok && n >= 0) item->length = n;
          } else if (key == u"version") item->version = appcastText(a.value());
          else if (key == u"shortVersionString") item->displayVersion = appcastText(a.value());
          else if (key == u"edSignature") item->edSignature = appcastText(a.value());
          else if (key == u"os") item->os = appcastText(a.value());
        }
      } else if (item && name == u"title") {
        // readElementText consumes up to the closing tag and by default raises a reader error on a
        // child element, which then fails the whole feed below.
        item->title = reader.readElementText().trimmed().toStdString();
      } else if (item && name == u"version") {
        // The version may come from this element or from the enclosure's attribute; whichever is
        // read last wins.
        item->version = reader.readElementText().trimmed().toStdString();
      } else if (item && name == u"shortVersionString") {
        item->displayVersion = reader.readElementText().trimmed().toStdString();
      }
    } else if (reader.isEndElement() && reader.name() == u"item" && item) {
      if (!item->version.empty()) {
        if (item->displayVersion.empty()) item->displayVersion = item->version;
        out.items.push_back(std::move(*item));
      }
      // With no open item, a title or version that belongs to the channel itself is ignored.
      item.reset();
    }
  }
  if (reader.hasError() || !sawRoot) {
    // Items read before the error are dropped too, so a truncated feed never yields a partial
    // list.
    out.items.clear();
    out.error = reader.hasError() ? "The update feed is not valid XML: " + reader.errorString().toStdString()
                                  : std::string("The update feed is empty.");
  }
  return out;
}

std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, const std::string& current,
                                        const std::string& platform) {
  std::optional<AppcastItem> best;
  for (const AppcastItem& item : items) {
    // The platform name must match exactly, including case.
    if (!item.os.empty() && item.os != platform) continue;
    if (item.url.empty() || compareVersions(item.version, current) <= 0) continue;
    // The strict comparison keeps the first of several equal versions. With 1.2 running and 1.3,
    // 1.10 and 1.10.0 listed, 1.10 is returned.
    if (!best || compareVersions(item.version, best->version) > 0) best = item;
  }
  return best;
}

std::string platformFeedAddress(const std::string& address, const std::string& platform) {
  static const std::string kXml = ".xml";
  // The size test comes first because the subtraction would wrap around for a shorter address. For
  // "linux", "appcast.xml" becomes "appcast-linux.xml".
  if (address.size() < kXml.size() || address.compare(address.size() - kXml.size(), kXml.size(), kXml) != 0)
    return address;
  return address.substr(0, address.size() - kXml.size()) + "-" + platform + kXml;
}

bool isAllowedUpdateAddress(const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  // The host test turns away relative addresses and local file paths, which have none.
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QStringLiteral("https")) return true;
  return scheme == QStringLiteral("http") && isLoopbackHost(url.host());
}

}  // namespace vp::update
