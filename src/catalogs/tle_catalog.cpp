#include "catalogs/tle_catalog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include <sys/stat.h>

#include "binding/bind.h"
#include "elements/omm_codec.h"

namespace vastorin {

namespace {

// Whether bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing
// above U+10FFFF).
bool is_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end - p < length) return false;
    if (p[1] < low || p[1] > high) return false;
    for (int i = 2; i < length; ++i)
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    p += length;
  }
  return true;
}

// Far beyond any real catalog (the whole public catalog is about 8 MB of text).
constexpr std::size_t kLargestCatalogBytes = std::size_t{1} << 30;

std::string read_file(const std::string& file_path) {
  if (file_path.find('\0') != std::string::npos)
    throw InternalError("the path of a TLE file contains a NUL character");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(file_path.c_str(), "rb"), &std::fclose);
  if (!file) throw InternalError(std::string("Unable to open file: ") + std::strerror(errno));
  // Only a regular file is read: a device such as /dev/zero or a pipe that never ends would keep
  // the call reading (with the interpreter lock held) until memory runs out.
  struct stat info {};
  if (fstat(fileno(file.get()), &info) != 0)
    throw InternalError(std::string("Unable to open file: ") + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) throw InternalError(std::string("Unable to open file: ") + std::strerror(EISDIR));
  if (!S_ISREG(info.st_mode)) throw Error(ErrorKind::Value, file_path + ": not a regular file");
  std::string contents;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    if (contents.size() + n > kLargestCatalogBytes)
      throw Error(ErrorKind::Value, file_path + ": larger than 1 GB, not read");
    contents.append(buffer, n);
  }
  if (std::ferror(file.get())) throw InternalError(std::string("Unable to open file: ") + std::strerror(errno));
  return contents;
}

// Lines end at a line feed, which a carriage return may precede; the last line may lack its
// line feed, and a final line feed starts no further line. A line that is not UTF-8 text is
// refused with its number: reading on past it, or stopping there, would lose sets silently.
std::vector<std::string_view> split_lines(std::string_view contents, const std::string& file_path) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  while (begin < contents.size()) {
    std::size_t end = contents.find('\n', begin);
    const std::size_t next = end == std::string_view::npos ? contents.size() : end + 1;
    if (end == std::string_view::npos) end = contents.size();
    else if (end > begin && contents[end - 1] == '\r') --end;
    const std::string_view line = contents.substr(begin, end - begin);
    if (!is_utf8(line))
      throw Error(ErrorKind::Value,
                  file_path + ": line " + std::to_string(lines.size() + 1) + " is not valid UTF-8 text");
    lines.push_back(line);
    begin = next;
  }
  return lines;
}

// Three-line sets when the second line is a line 1, two-line sets when it is a line 2.
std::size_t group_size_of(const std::vector<std::string_view>& lines, const std::string& file_path) {
  if (lines.size() < 2)
    throw Error(ErrorKind::Value, file_path + ": incomplete element set at line 1");
  const std::string_view second = lines[1];
  if (second.empty() || static_cast<unsigned char>(second[0]) >= 0x80)
    throw Error(ErrorKind::Value, "Invalid TLE format");
  if (second[0] == '1') return 3;
  if (second[0] == '2') return 2;
  throw InternalError("Invalid TLE format");
}

}  // namespace

TLECatalog TLECatalog::from_tle_file(const std::string& file_path) {
  const std::string contents = read_file(file_path);
  const std::vector<std::string_view> lines = split_lines(contents, file_path);
  const std::size_t group = group_size_of(lines, file_path);
  if (const std::size_t rest = lines.size() % group; rest != 0)
    throw Error(ErrorKind::Value,
                file_path + ": incomplete element set at line " + std::to_string(lines.size() - rest + 1));

  TLECatalog catalog;
  catalog.tles_.reserve(lines.size() / group);
  // One buffer per line of a group, reused from group to group.
  std::string first, second;
  std::optional<std::string> third;
  if (group == 3) third.emplace();
  for (std::size_t i = 0; i < lines.size(); i += group) {
    first.assign(lines[i]);
    second.assign(lines[i + 1]);
    if (third) third->assign(lines[i + 2]);
    catalog.add(TLE::from_lines(first, second, third));
  }
  catalog.name_ = file_path;
  return catalog;
}

std::vector<std::string> TLECatalog::keys() const {
  std::vector<std::string> keys;
  keys.reserve(tles_.size());
  for (const auto& entry : tles_) keys.push_back(entry.first);
  return keys;
}

void TLECatalog::add(TLE tle) {
  auto [entry, inserted] = tles_.try_emplace(tle.id(), std::move(tle));
  if (inserted) return;
  // TLE records cannot be assigned: the old entry goes (releasing its key) and the new one
  // takes its place. `tle` was not moved from, since nothing was inserted.
  tles_.erase(entry);
  std::string key = tle.id();
  tles_.emplace(std::move(key), std::move(tle));
}

const TLE* TLECatalog::find(const std::string& satellite_id) const {
  auto it = tles_.find(satellite_id);
  return it == tles_.end() ? nullptr : &it->second;
}

OrbitPlotData TLECatalog::get_plot_data() const {
  OrbitPlotData data(name_.value_or("TLE Catalog"));
  for (const auto& [key, tle] : tles_) {
    const KeplerianElements& k = tle.keplerian_state().elements;
    data.add_state(plot_state_of(tle.epoch(), k.semi_major_axis, k.eccentricity, k.inclination, k.raan,
                                 k.argument_of_perigee, k.mean_anomaly));
  }
  return data;
}

namespace {

TLECatalog make() { return TLECatalog(); }

int64_t count(const TLECatalog& catalog) { return static_cast<int64_t>(catalog.count()); }

void add(TLECatalog& catalog, const TLE& tle) { catalog.add(TLE(tle)); }

std::optional<TLE> get(const TLECatalog& catalog, const std::string& satellite_id) {
  const TLE* tle = catalog.find(satellite_id);
  if (tle == nullptr) return std::nullopt;
  return TLE(*tle);
}

// OMM files: the codec (vastorin._omm) splits the file into records, each read here; the
// catalog is made only when every record has been read, so a refused file leaves nothing
// behind. It is named after the path, as from_tle_file.
TLECatalog from_omm_file(const std::string& file_path) {
  // A list of mappings, or for CSV a pair (columns of the keywords, rows).
  const bind::Object split = call_omm_codec("split_omm_file", {bind::cast(file_path)});
  const bool csv = PyTuple_CheckExact(split.get()) && PyTuple_GET_SIZE(split.get()) == 2;
  PyObject* records = csv ? PyTuple_GET_ITEM(split.get(), 1) : split.get();
  if (!PyList_CheckExact(records)) throw InternalError("the OMM codec did not give a list of records");
  std::optional<OmmColumns> columns;
  if (csv) columns.emplace(PyTuple_GET_ITEM(split.get(), 0));
  TLECatalog catalog;
  catalog.reserve(static_cast<std::size_t>(PyList_GET_SIZE(records)));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(records); ++i) {
    const bind::Object fields = bind::Object::borrow(PyList_GET_ITEM(records, i));
    const RecordPlace where{file_path, static_cast<std::size_t>(i) + 1};
    catalog.add(columns ? read_omm_row(fields.get(), *columns, where) : read_omm_record(fields.get(), where));
  }
  catalog.set_name(file_path);
  return catalog;
}

void to_omm_file(const TLECatalog& catalog, const std::string& file_path, const std::string& encoding) {
  std::vector<TLE> tles;
  tles.reserve(catalog.count());
  for (const auto& entry : catalog.tles()) tles.push_back(entry.second);
  call_omm_codec("write_omm_file", {bind::cast(std::move(tles)), bind::cast(file_path), bind::cast(encoding)});
}

TLE item(const TLECatalog& catalog, const std::string& satellite_id) {
  const TLE* tle = catalog.find(satellite_id);
  if (tle == nullptr) throw Error(ErrorKind::Key, "Invalid key: " + satellite_id);
  return TLE(*tle);
}

}  // namespace

}  // namespace vastorin

using vastorin::TLECatalog;

VASTORIN_CLASS(TLECatalog, "TLECatalog", "vastorin.catalogs") {
  using namespace vastorin;
  cls.constructor<"TLECatalog()", &make>();
  cls.static_method<"from_tle_file(file_path)", &TLECatalog::from_tle_file>();
  cls.static_method<"from_omm_file(file_path)", &from_omm_file>();
  cls.method<"to_omm_file(file_path, encoding)", &to_omm_file>();
  cls.readwrite<"name", &TLECatalog::name, &TLECatalog::set_name>();
  cls.readonly<"count", &count>();
  cls.method<"keys()", &TLECatalog::keys>();
  cls.method<"add(tle)", &add>();
  cls.method<"get(satellite_id)", &get>();
  cls.method<"remove(satellite_id)", &TLECatalog::remove>();
  cls.method<"clear()", &TLECatalog::clear>();
  cls.method<"get_plot_data()", &TLECatalog::get_plot_data>();
  cls.subscript<&item>();
}
