// The one way a document is rendered: the driver feeds the format's sink
// (the trace, or the document builder feeding a page writer), objects go to
// their destinations as they are read, and the page goes to its output.
// Single files, batches, pages and the resume check all render through here.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "host/document.h"
#include "host/output.h"
#include "host/vcfhost.h"

namespace vcfhost {

class Format;

// A row of the format table.
struct FormatInfo {
  const char *name;       // "text", ...
  const char *extension;  // ".txt", ...
  bool readsObjects;      // the format shows objects' contents (HTML inline)
};

// The format of a name; null for a name no format has.
const FormatInfo *FindFormat(std::string_view name);
// "text, html or trace": the names, for messages.
std::string FormatNames();
// The formats' names separated by "|": "text|html|trace".
std::string FormatChoices();

struct RenderRequest {
  const FormatInfo *format = nullptr;  // null: the first (text)
  const LabelTable *labels = nullptr;  // null: the built-in English table
  std::string lang = "en";             // the language of the labels (HTML)
  int width = 80;                      // text lines wrap at this many columns (0: never)
  // Write every object to DIR/object-N.EXT as it is read.
  std::string objectsDir;
  // Read objects even when neither the format nor objectsDir asks (the
  // pages of a document show what they are).
  bool readObjects = false;
  // Stops, restores, resuming: the drive's options (sink and objects are
  // the pipeline's own).
  DriveOptions drive;
  // The one character set the file declares.  Render finds it itself
  // (CharsetScan over the file) for the formats that show values; a render
  // of recorded calls takes it from here.
  Charset declared = Charset::Auto;
  // Every save point the drive keeps (with drive.keepSavePoints).
  std::function<void(const SavePoint &)> onSavePoint;
};

struct RenderReport {
  bool ok = false;
  bool opened = false;        // the filter took the stream
  bool outputFailed = false;  // error: the output could not be written
  std::string error;
  std::set<std::int32_t> missingLabels;
  std::size_t calls = 0;  // calls of the drive
};

// Renders the document of `io` into `out`.  A page that waits for the
// document's end (HTML, objects read) is written only when the render
// succeeded; the others go out as they are made.
RenderReport Render(const FilterApi &api, IoObject *io, const RenderRequest &request, Output *out);

// The same for calls recorded before (tests).
RenderReport RenderRecorded(const DriveResult &drive, const RenderRequest &request, Output *out);

}  // namespace vcfhost
