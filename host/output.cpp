#include "host/output.h"

namespace vcfhost {

Output::Output(std::FILE *file) : buffer_(new char[kCapacity]), file_(file) {}
Output::Output(std::string *text) : buffer_(new char[kCapacity]), text_(text) {}
Output::~Output() {
  Flush();
  delete[] buffer_;
}

bool Output::Flush() {
  if (used_ > 0 && !failed_) {
    if (text_ != nullptr)
      text_->append(buffer_, used_);
    else if (file_ != nullptr && std::fwrite(buffer_, 1, used_, file_) != used_)
      failed_ = true;
  }
  handed_ += used_;
  used_ = 0;
  // The stream's own buffer would only hide a failed write until later.
  if (file_ != nullptr && !failed_ && std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

// Large pieces go past the buffer once it is empty.
void Output::Spill(std::string_view s) {
  Flush();
  if (s.size() <= kCapacity) {
    std::memcpy(buffer_, s.data(), s.size());
    used_ = s.size();
    return;
  }
  if (!failed_) {
    if (text_ != nullptr)
      text_->append(s);
    else if (file_ != nullptr && std::fwrite(s.data(), 1, s.size(), file_) != s.size())
      failed_ = true;
  }
  handed_ += s.size();
}

}  // namespace vcfhost
