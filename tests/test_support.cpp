/*
 * Runs card text from memory through the linked-in filter and reads files of the source tree.
 * TraceOf formats the events that DriveOf collects, and DriveOf gets a newly filled routine table
 * from StaticFilterApi on each call. The file helpers build their paths with SourcePath.
 */
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/fault_io.h"

vcfhost::FilterApi StaticFilterApi(int version) {
  vcfhost::FilterApi api;
  api.GetRtns = &VwGetRtns;
  api.GetRtns(&api.table, version);
  api.NoOp[0] = &VwStreamClose;
  api.NoOp[1] = &VwStreamReadRecord;
  api.NoOp[2] = &VwGetSectionData;
  api.NoOp[3] = &VwSetSectionData;
  return api;
}

vcfhost::DriveResult DriveOf(std::string_view vcf, vcfhost::DriveOptions options) {
  // The table is filled for the same version that the options carry into Drive.
  const vcfhost::FilterApi api = StaticFilterApi(options.interfaceVersion);
  vcftest::FaultIo io{std::string(vcf)};
  return vcfhost::Drive(api, io.object(), options);
}

std::string TraceOf(std::string_view vcf, vcfhost::DriveOptions options) {
  return vcfhost::FormatTrace(DriveOf(vcf, options).events, false);
}

std::string SourcePath(std::string_view relative) {
  return std::string(VCF_SOURCE_DIR) + "/" + std::string(relative);
}

std::string SourceFile(std::string_view relative) {
  // Binary mode keeps CR LF pairs intact; after a failed open the range is empty.
  std::ifstream in(SourcePath(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> SourceVcfFiles(std::string_view folder) {
  std::vector<std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(SourcePath(folder))) {
    // The comparison is case-sensitive, so "a.VCF" is passed over.
    if (entry.is_regular_file() && entry.path().extension() == ".vcf") {
      files.push_back(std::filesystem::relative(entry.path(), SourcePath("")).string());
    }
  }
  // Directory iteration has no specified order.
  std::sort(files.begin(), files.end());
  return files;
}
