// The fuzz targets as named routines, one per target: the libFuzzer entry of
// each target program calls its routine (fuzz/fuzz_main.cpp), and the
// regression test of the normal suite calls them all on the inputs that once
// failed.  Each takes one fuzz input and returns 0; a check that breaks
// aborts the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vcffuzz {

// The whole pipeline as a host drives it: stops, restores and every object.
int FuzzPipeline(const std::uint8_t *data, std::size_t size);
// The input stream and the readers on it, over a misbehaving I/O object.
int FuzzInput(const std::uint8_t *data, std::size_t size);
// The base64 stream over any range: mixed reads and seeks, failing memory.
int FuzzBase64(const std::uint8_t *data, std::size_t size);
// A save area restored from a corrupted copy.
int FuzzSaveArea(const std::uint8_t *data, std::size_t size);

}  // namespace vcffuzz
