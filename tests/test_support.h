// Helpers shared by the tests: the statically linked filter as the host
// reaches it, and the trace of a card text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/vcfhost.h"

// The filter linked into the test program, with its routine table filled
// for `version`.
vcfhost::FilterApi StaticFilterApi(int version = 22);

// Drives `vcf` through the static filter from memory.
vcfhost::DriveResult DriveOf(std::string_view vcf, vcfhost::DriveOptions options = {});

// The output calls `vcf` produces, one line each, without the host's calls.
std::string TraceOf(std::string_view vcf, vcfhost::DriveOptions options = {});

// A file of the source tree (examples/..., data/...), read whole; empty if
// it cannot be read.
std::string SourceFile(std::string_view relative);
std::string SourcePath(std::string_view relative);

// Every .vcf file under a folder of the source tree, subfolders included,
// as sorted paths relative to the tree.
std::vector<std::string> SourceVcfFiles(std::string_view folder);
