/*
 * Builds an export in memory before anything touches the disk: AddAlbum and AddEntry take album
 * records and entry headers in database order. They drop those outside the selection, renumber
 * album keys by selection rank and point each path field at a place below the target. Each
 * distinct source file becomes one PlannedCopy, which remembers the byte offsets in records_ or
 * entries_ of every field naming it. ChooseNames then settles clashes against the target's
 * listing, either rewriting those fields to a numbered name or restoring their original bytes.
 * Database() assembles the result, so it reflects whatever names were last chosen.
 */
#include "store/export_plan.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "common/cp1251.h"
#include "common/program_file_names.h"
#include "store/records.h"
#include "store/text255.h"

namespace kadrion {

namespace fs = std::filesystem;

std::optional<std::int32_t> SelectionRank(const ExportSelection& selection, std::int32_t key) {
  // Binary search, so `selection` must be ascending: for {3, 7, 9}, key 7 lands at index 1 and
  // gives rank 2, while key 8 lands on 9 and gives none.
  const auto found = std::lower_bound(selection.begin(), selection.end(), key);
  if (found == selection.end() || *found != key) return std::nullopt;
  return static_cast<std::int32_t>(found - selection.begin()) + 1;
}

std::optional<fs::path> RelocatePath(const fs::path& target, std::string_view path) {
  std::string text(path);
  // Only the drive prefix goes; the backslashes of a Windows path become slashes next so that
  // normalising treats them as separators.
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0])))
    text.erase(0, 2);
  std::replace(text.begin(), text.end(), '\\', '/');
  const fs::path inside = fs::path(text).lexically_normal().relative_path();
  // Normalising "/x/../../a.jpg" gives "/a.jpg", which stays inside; a relative "../a.jpg" keeps
  // its leading ".." and is refused, and "a/" has no file name.
  if (inside.empty() || !inside.has_filename() || *inside.begin() == "..") return std::nullopt;
  return target / inside;
}

std::optional<fs::path> PathBelow(const fs::path& root, const fs::path& path) {
  const fs::path relative = path.lexically_normal().lexically_relative(root);
  // lexically_relative gives an empty path when the roots differ and "." for the root itself, so
  // both count as not below.
  if (relative.empty() || relative == "." || *relative.begin() == "..") return std::nullopt;
  return relative;
}

std::string NumberedName(const fs::path& name, int number) {
  // Only the last extension stays after the number: "a.tar.gz" gives "a.tar (2).gz", and "readme"
  // gives "readme (2)".
  return name.stem().string() + " (" + std::to_string(number) + ")" + name.extension().string();
}

ExportPlan::ExportPlan(fs::path target, fs::path real_target, ExportSelection selection,
                       const PathMapping& source_paths, const std::vector<fs::path>& program_files)
    : target_(std::move(target)),
      real_target_(std::move(real_target)),
      selection_(std::move(selection)),
      source_paths_(source_paths),
      kept_{kDatabaseFileName, kOptionsFileName} {
  // Only the file names are kept, as they stand beside the database in the target.
  for (const fs::path& file : program_files) kept_.insert(file.filename());
}

void ExportPlan::AddAlbum(std::string_view record) {
  std::string bytes(record);
  // Runs before the selection test, so files below the target used by albums that are not exported
  // are kept as well.
  for (const size_t field : {kRecordCoverAt, kRecordBackgroundAt, kRecordMusicAt}) Keep(bytes.data() + field);
  const std::optional<std::int32_t> rank = SelectionRank(selection_, GetInt32(bytes.data() + kRecordKeyAt));
  if (!rank) return;
  // Exported keys become 1, 2, 3 ... in selection order, matching the ranks the entries get.
  PutInt32(*rank, bytes.data() + kRecordKeyAt);
  const std::string album = "Альбом «" + DecodeText255(bytes.data() + kRecordNameAt) + "»";
  for (const size_t field : {kRecordCoverAt, kRecordBackgroundAt, kRecordMusicAt}) {
    if (bytes[field] != '\0') Relocate(bytes, field, false, album);
  }
  // Appended only after Relocate, which relies on records_ not yet holding this record to compute
  // field offsets.
  records_ += bytes;
  ++albums_;
}

void ExportPlan::AddEntry(std::string_view header, const std::function<std::string_view()>& texts) {
  std::string bytes(header);
  Keep(bytes.data() + kEntryFileNameAt);
  Keep(bytes.data() + kEntrySoundFileAt);
  // Entries of unselected albums stop here, before `texts` is ever called.
  const std::optional<std::int32_t> rank = SelectionRank(selection_, GetInt32(bytes.data() + kEntryKeyAt));
  if (!rank) return;
  PutInt32(*rank, bytes.data() + kEntryKeyAt);
  // An entry whose path cannot be relocated stays, with the path it had: left out, it would leave a
  // gap in its album's numbers, and the album would end there.
  const std::string picture = "Картинка " + std::to_string(GetInt32(bytes.data() + kEntryNumberAt));
  Relocate(bytes, kEntryFileNameAt, true, picture);
  // The picture's own sound goes along, as the album's music does.
  if (bytes[kEntrySoundFileAt] != '\0') Relocate(bytes, kEntrySoundFileAt, true, picture + ", звук");
  entries_ += bytes;
  // The texts follow their header directly, so the next header's offsets start after them.
  entries_ += texts();
  ++pictures_;
}

void ExportPlan::Keep(const char* field) {
  const std::string path = source_paths_.Apply(DecodeText255(field));
  for (const fs::path& root : {target_, real_target_}) {
    // Stored relative to whichever root it lies below; a path below both roots is added once for
    // each.
    if (const std::optional<fs::path> below = PathBelow(root, path)) kept_.insert(*below);
  }
}

namespace {

// Writes `path` into the Text255 field; what stands in the way when it cannot be stored there.
std::optional<std::string> Put(char* field, const fs::path& path) {
  const std::string text = path.string();
  if (!Utf8ToCp1251(text))
    return "в пути копии знаков «" + UnrepresentableCharacters(text) + "» нет в кодировке Windows-1251";
  try {
    PutText255(text, field);
  } catch (const TextError&) {
    return "путь копии длиннее 255 байт";
  }
  return std::nullopt;
}

}  // namespace

void ExportPlan::Relocate(std::string& bytes, std::size_t field, bool in_entries, const std::string& what) {
  // The source path as the mapping turns it into a path on this machine, before it is relocated.
  const std::string source = source_paths_.Apply(DecodeText255(bytes.data() + field));
  const std::optional<fs::path> copy = RelocatePath(target_, source);
  if (!copy) {
    left_out_.push_back(what + ": «" + source + "» выходит за папку экспорта");
    return;
  }
  // Saved before Put overwrites the field, so LeaveOut can put the source's exact bytes back.
  std::string stored = bytes.substr(field, kText255Size);
  if (const std::optional<std::string> problem = Put(bytes.data() + field, *copy)) {
    left_out_.push_back(what + ": «" + source + "»: " + *problem);
    return;
  }
  // One file under several spellings ("/a/./b.jpg", "/a/b.jpg") is one copy.
  const auto [at, added] = planned_.try_emplace(fs::path(source).lexically_normal().string(), copies_.size());
  if (added) copies_.push_back({{fs::path(source), *copy}, {}, copy->lexically_relative(target_), {}});
  // The record or header is not appended yet, so its field lies at the buffer's current size plus
  // the field's position.
  const std::size_t offset = (in_entries ? entries_ : records_).size() + field;
  copies_[at->second].fields.push_back({in_entries, offset, what, std::move(stored)});
}

void ExportPlan::ChooseNames(const StandsAt& stands_at) {
  std::vector<PlannedCopy> named;
  for (PlannedCopy& copy : copies_) {
    copy.name = copy.wanted;
    // Two files of the source that land on one place (a Windows path beside the same path without
    // its drive, say) must not share one copy.
    if (taken_.contains(copy.wanted) || stands_at(copy.wanted) == Standing::kRegularFile) {
      const std::optional<fs::path> free = TakeFreeName(copy.wanted, stands_at);
      // Named by its own place, the exported album would show the file that stands there.
      if (!free) {
        // If even "name (2)" cannot be stored, the failure is put down to length; otherwise every
        // number was taken.
        LeaveOut(copy, Fits(copy.wanted.parent_path() / NumberedName(copy.wanted.filename(), 2))
                           ? "свободного имени для копии нет"
                           : "путь копии длиннее 255 байт");
        continue;
      }
      copy.name = *free;
      Rename(copy, copy.name);
    }
    taken_.insert(copy.name);
    named.push_back(std::move(copy));
  }
  // Left-out copies are dropped, so copies_ now holds only those with a chosen name.
  copies_ = std::move(named);
  planned_.clear();  // its places in copies_ are gone
}

bool ExportPlan::Fits(const fs::path& name) const {
  Text255 field;
  // A scratch field, only to learn whether Put would fail.
  return !Put(field.data(), target_ / name);
}

void ExportPlan::LeaveOut(const PlannedCopy& copy, const std::string& why) {
  for (const FieldPlace& field : copy.fields) {
    std::string& bytes = field.in_entries ? entries_ : records_;
    // Puts back the bytes the source held, undoing the relocation of this field.
    bytes.replace(field.offset, kText255Size, field.stored);
    left_out_.push_back(field.what + ": «" + copy.copy.from.string() + "»: " + why);
  }
}

std::optional<fs::path> ExportPlan::TakeFreeName(const fs::path& name, const StandsAt& stands_at) {
  // Numbers 2 to 999; reaching 1000 gives none.
  for (int number = 2; number < 1000; ++number) {
    const fs::path numbered = name.parent_path() / NumberedName(name.filename(), number);
    // A higher number is never shorter.
    if (!Fits(numbered)) return std::nullopt;
    if (!taken_.contains(numbered) && stands_at(numbered) == Standing::kNothing) {
      // Reserved at once, so a later copy with the same wanted name moves on to the next number.
      taken_.insert(numbered);
      return numbered;
    }
  }
  return std::nullopt;
}

void ExportPlan::Rename(const PlannedCopy& copy, const fs::path& placed) {
  for (const FieldPlace& field : copy.fields) {
    std::string& bytes = field.in_entries ? entries_ : records_;
    // In ChooseNames the name has already passed Fits in TakeFreeName, so the field can hold it.
    Put(bytes.data() + field.offset, target_ / placed);
  }
}

std::string ExportPlan::Database() const {
  // Count of exported albums first, then all records, then all entries with their texts.
  std::string database(kAlbumCountSize, '\0');
  PutInt32(albums_, database.data());
  database += records_;
  database += entries_;
  return database;
}

}  // namespace kadrion
