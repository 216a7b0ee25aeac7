// Paging with random access: the filter stops after every N paragraphs, the
// host keeps a save point at each stop, and any page can later be rendered
// alone from its save point.  Save points live in an index file next to the
// document so that a later run opens page K at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/vcfhost.h"

namespace vcfhost {

// The save points of a document rendered with stops every `pageSize`
// paragraphs: points[k] is where page k + 2 starts (page 1 starts at the
// beginning of the document).
struct PageIndex {
  int pageSize = 0;
  std::uint64_t documentSize = 0;
  std::uint64_t documentHash = 0;  // DocumentHash of the document's bytes
  std::vector<SavePoint> points;
  // Points the index file holds (ReadIndexFile keeps only one of them).
  int pointCount = 0;
  int PageCount() const { return std::max(static_cast<int>(points.size()), pointCount) + 1; }
};

// FNV-1a (64 bits) of the document's bytes: an index belongs to one document.
std::uint64_t DocumentHash(std::string_view bytes);
// The same over a document in pieces: each piece's hash from the one before.
std::uint64_t DocumentHash(std::string_view piece, std::uint64_t before);

// The index file of a document: "FILE.vcfidx" beside it.
std::string IndexPathFor(const std::string &documentPath);

// The index as bytes, and back.  ParseIndex checks everything it reads (the
// magic, the version, every size and count, a checksum over the whole) and
// refuses, with a reason, whatever does not hold together.
std::string SerializeIndex(const PageIndex &index);
bool ParseIndex(std::string_view bytes, PageIndex *index, std::string *error);

// The index file read piece by piece and checked as ParseIndex does; of
// its points only the one where page `page` starts is kept (points[0];
// none for page 1).
bool ReadIndexFile(const std::string &path, int page, PageIndex *index, std::string *error);

// Writes an index file point by point as a render keeps them, under a
// temporary name renamed into place by Close.
class IndexFileWriter {
 public:
  IndexFileWriter() = default;
  ~IndexFileWriter();
  IndexFileWriter(const IndexFileWriter &) = delete;
  IndexFileWriter &operator=(const IndexFileWriter &) = delete;
  bool Open(const std::string &path, int pageSize, std::uint64_t size, std::uint64_t hash);
  void Add(const SavePoint &p);
  bool Close(std::string *error);

 private:
  bool Write(const std::string &bytes);
  std::string path_, temp_;
  int pageSize_ = 0;
  std::uint64_t size_ = 0, hash_ = 0;
  std::size_t count_ = 0;
  std::FILE *file_ = nullptr;
  bool failed_ = false;
};

// The drive options of paging: stops every `pageSize` paragraphs, a save
// point kept at each; with an index, page `page` alone (from its save point
// to the next stop).
DriveOptions PageDriveOptions(int pageSize, const PageIndex *index, int page);

// "no page K: the document has N pages".
std::string NoSuchPage(const PageIndex &index, int page);

// Renders the whole document with stops every `pageSize` paragraphs and
// collects its save points.  `full` gets the drive (every page's events in
// order, the save points with their event positions); `index` the points.
bool BuildPageIndex(const FilterApi &api, IoObject *io, std::uint64_t documentSize,
                    std::uint64_t documentHash, int pageSize, bool extractObjects, PageIndex *index,
                    DriveResult *full, std::string *error);

// Renders page `page` (1-based) alone: from the document's start for page 1,
// else from its save point, until the next stop or the end.  The result's
// events begin with the style sheet (resumeStart marks where the page
// itself begins).
DriveResult RenderPage(const FilterApi &api, IoObject *io, const PageIndex &index, int page,
                       bool extractObjects);

// The events of page `page` within a drive of the whole document.
std::vector<Event> PageEvents(const DriveResult &full, int page);

// Renders the document once with stops every `pageSize` paragraphs, checks
// that it makes the same output calls as a rendering without stops, then
// renders every page again from its save point, in an order scrambled by
// `seed`, and compares.  False with the first difference in `report`.
bool CheckResume(const FilterApi &api, IoObject *io, int pageSize, unsigned seed,
                 std::string *report, int *pages = nullptr);

}  // namespace vcfhost
