// Rendering a file to one of the output formats, and batch conversion of
// many files over worker threads, one filter block per file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/output.h"
#include "host/render.h"
#include "host/vcfhost.h"

namespace vcfhost {

struct RenderSettings {
  const FormatInfo *format = nullptr;  // null: text
  const LabelTable *labels = nullptr;  // null: the built-in English table
  std::string lang = "en";             // the language of the labels (HTML)
  Charset declared = Charset::Auto;    // the set the file declares (CharsetScan)
  int width = 80;                      // text lines wrap at this many columns (0: never)
};

// The output of a recorded drive in a format, as a render of the same
// document writes it (tests).  Identifiers the label table lacks go to
// `missing`.
std::string FormatDrive(const DriveResult &drive, const RenderSettings &settings,
                        std::set<std::int32_t> *missing);

// Renders one file into `out`.  Embedded objects are read when the format
// shows them (HTML).
struct RenderedFile {
  bool ok = false;
  std::string error;   // names the file
  std::string output;  // RenderFile without an output: what it wrote
  std::set<std::int32_t> missingLabels;
  std::uint64_t inputBytes = 0;
};
RenderedFile RenderFile(const FilterApi &api, const std::string &path,
                        const RenderSettings &settings, Output *out);
RenderedFile RenderFile(const FilterApi &api, const std::string &path,
                        const RenderSettings &settings);

// Writes `bytes` under a temporary name beside `path` and renames it into
// place: a failed write leaves nothing under the final name.
bool WriteFileAtomically(const std::string &path, const std::string &bytes, std::string *error);

// Where the output of `input` goes in `outDir`: its name with the format's
// extension in place of its own ("a/b/c.vcf" -> "OUTDIR/c.html").
std::string OutputPathFor(const std::string &outDir, const std::string &input,
                          const FormatInfo *format);

struct BatchOptions {
  int jobs = 0;  // worker threads; 0: one per core
  std::string outDir;
  RenderSettings settings;
  // Where a progress line goes while the work is long; null: nowhere.
  std::FILE *progress = nullptr;
};

struct BatchReport {
  int converted = 0;
  int failed = 0;
  std::vector<std::string> errors;  // one per failed file, in input order
  std::set<std::int32_t> missingLabels;
  std::uint64_t bytes = 0;  // input bytes converted
  double seconds = 0;
};

BatchReport RunBatch(const FilterApi &api, const std::vector<std::string> &inputs,
                     const BatchOptions &options);

}  // namespace vcfhost
