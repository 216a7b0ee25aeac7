// The input stream and the readers built on it, over an I/O object whose
// Read returns short counts, fails (with a garbled count, with its position
// moved), or delivers again after failing, and whose Seek may fail.
//
// The control bytes choose the I/O object's behaviour and a sequence of
// operations: raw reads, seeks, tells, and the character, token and value
// readers.  Raw reads are checked against the file: every byte comes from
// the position the stream stands at, the end of the input is reported only
// past the end of the file or after a failed Read, and a failed Read is
// not remembered.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_host.h"
#include "fuzz/targets.h"
#include "input/input_stream.h"
#include "parse/parse.h"
#include "values/values.h"

using namespace vcffuzz;

int vcffuzz::FuzzInput(const std::uint8_t *data, std::size_t size) {
  Split in = SplitInput(data, size);
  Control &c = in.control;
  ResetFaults();
  FaultIo io(in.file);
  const std::uint8_t mode = c.Byte();
  io.readCap = (mode & 3) == 0 ? FaultIo::kWhole : (mode & 3) == 1 ? 1u : 1u + c.Byte();
  io.failSeeks = (mode & 0x80) != 0 && (mode & 0x40) != 0;
  for (int i = 0, n = c.Byte() % 8; i < n; ++i)
    io.readPlan.push_back(static_cast<ReadFault>(c.Byte() % 5));

  VwProcBlock *handle = VwAllocProc();
  VCF_FUZZ_CHECK(handle != nullptr);
  VwInputBlock *inputHandle = nullptr;
  VwLocalUp(io.object(), &inputHandle, handle);
  VCF_FUZZ_CHECK(inputHandle != nullptr);
  Host host;  // never asks for a stop
  host.Register(handle);
  ProcBlock *b = Block(handle);
  InputBlock *input = Input(inputHandle);
  b->work.input = input;
  // The rules the readers follow: those of 2.1, 3.0, 4.0 or a value that a
  // restored save area may hold; and a declared set of double-byte
  // characters, in which a backslash may be a second byte.
  constexpr std::int32_t kVersions[] = {kVersion21, kVersion30, kVersion40, 0x7FFF};
  b->save.cardVersion = kVersions[(mode >> 2) & 3];
  b->save.cardLeadBytes = (mode >> 4) & 3;

  const std::uint32_t fileSize = static_cast<std::uint32_t>(in.file.size());
  // The model: where the next raw read stands; known while no seek has
  // failed and no reader has met a failed Read.
  std::uint64_t expect = 0;  // 64 bits: positions past 4 GiB - 1 do not wrap here
  bool known = true;
  // A failed Read leaves TellInput counting ahead of the stretch it will
  // read again, until a read succeeds or the stream is sought.
  bool skew = false;
  bool failedSinceSeek = false;
  char text[256];
  for (int op = 0; op < 256 && !c.Empty(); ++op) {
    const int failuresBefore = io.failedReads;
    const std::uint8_t code = c.Byte();
    if (std::getenv("VCF_FUZZ_TRACE") != nullptr) {
      std::fprintf(
          stderr, "op %d expect %llu known %d skew %d tell %u left %d fill %d start %u fails %d\n",
          code % 12, static_cast<unsigned long long>(expect), known, skew, TellInput(input),
          input->bytesLeft, input->fillCount, input->bufferStart, io.failedReads);
    }
    switch (code % 12) {
      case 0:
      case 1:
      case 2: {  // raw reads
        for (int i = 0, n = 1 + code / 12; i < n; ++i) {
          const int failed = io.failedReads;
          const int ch = ReadChar(input);
          VCF_FUZZ_CHECK(ch >= -1 && ch <= 255);
          // A failed Seek of the host leaves its Read elsewhere: the bytes
          // are then whatever it delivers.
          if (io.failedSeeks != 0) known = false;
          if (!known) continue;
          if (io.failedReads != failed) {
            skew = failedSinceSeek = true;
            if (ch == kEndOfInput) continue;  // not remembered: read again
          }
          if (ch == kEndOfInput) {
            VCF_FUZZ_CHECK(expect >= fileSize);
            ++expect;  // positions count on past the end
          } else {
            VCF_FUZZ_CHECK(expect < fileSize);
            VCF_FUZZ_CHECK(ch == static_cast<std::uint8_t>(in.file[expect]));
            ++expect;
            skew = false;
          }
        }
        break;
      }
      case 3: {  // seek, mostly inside or near the file
        std::uint32_t to = c.U16();
        if (code & 0x80)
          to = c.U32();
        else
          to %= fileSize + 3;
        const std::int16_t r = SeekInput(input, to);
        VCF_FUZZ_CHECK(r == 0 || r == VW_FAILURE);
        if (r != 0) VCF_FUZZ_CHECK(io.failedSeeks > 0);
        expect = to;
        known = io.failedSeeks == 0;
        skew = failedSinceSeek = false;
        break;
      }
      case 4:
        if (known && !skew) VCF_FUZZ_CHECK(TellInput(input) == static_cast<std::uint32_t>(expect));
        break;
      case 5: {
        std::uint8_t ch = 0;
        const std::int16_t eol = NextChar(&ch, b);
        VCF_FUZZ_CHECK(eol == 0 || eol == 1);
        break;
      }
      case 6:
        SkipBlanks(b);
        break;
      case 7: {
        b->save.parseState = code / 12 % kParseStateCount;
        const std::int16_t t = NextToken(text, sizeof text, b);
        VCF_FUZZ_CHECK(t >= 0 && t < kTokenCodeCount);
        VCF_FUZZ_CHECK(std::strlen(text) < sizeof text || t == kTokEndOfInput);
        b->work.atEof = 0;
        break;
      }
      case 8:
        SkipValue(b);
        break;
      case 9:
        EmitValue(b, kEnc7Bit);
        break;
      case 10:
        EmitQpValue(b);
        break;
      default:
        SplitComponents(b, code & 0x10 ? kEncQuotedPrintable : kEnc7Bit);
        for (int i = 0; i < kComponentCount; ++i) {
          VCF_FUZZ_CHECK(std::memchr(b->work.components[i], 0, kTextSize) != nullptr);
        }
        break;
    }
    if (code % 12 >= 5) {
      // A reader ran: the raw position is what the stream reports, unless a
      // failed Read left it counting reads past a stretch it will read again.
      if (b->save.pushbackPending == 1 && (c.Byte() & 1)) b->save.pushbackPending = 0;
      expect = TellInput(input);
      if (TellInput(input) < input->bufferStart) known = false;  // counted past 4 GiB - 1
      if (io.failedReads != failuresBefore) failedSinceSeek = true;
      known = known && !failedSinceSeek;
      skew = false;
    }
    b->work.atEof = 0;
  }
  VCF_FUZZ_CHECK(host.calls <= OutputBound(in.file.size()) * 4);

  IoObject *back = nullptr;
  VwLocalDown(inputHandle, &back);
  VCF_FUZZ_CHECK(back == io.object());
  VwFreeProc(handle);
  CheckNothingLeft();
  return 0;
}
