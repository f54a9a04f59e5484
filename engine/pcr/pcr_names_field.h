// Writing a parameter name into its field part by part.
#pragma once

#include <string>
#include <string_view>

#include "platform/fio.h"
#include "platform/ftext.h"

namespace engine::pcr::detail {

// The name field of a builder: blank at the start, written from the left.
class Name_Field {
 public:
  explicit Name_Field(std::string& field) : f_(field) { f_.assign(f_.size(), ' '); }

  // Writes the part after what is written, unless it does not fit (it and
  // every later part are then left out).
  Name_Field& part(std::string_view s) {
    if (dropped_) return *this;
    if (pos_ + s.size() > f_.size()) {
      dropped_ = true;
      return *this;
    }
    f_.replace(pos_, s.size(), s);
    pos_ += s.size();
    return *this;
  }
  bool dropped() const { return dropped_; }
  // The marker after a part that was left out.
  void finish() {
    if (dropped_) Mark(f_);
  }

  // " ..?" after the last non-blank character, as far as the field allows.
  static void Mark(std::string& f) {
    static constexpr std::string_view marker = " ..?";
    const std::size_t p = plat::len_trim(f);
    for (std::size_t i = 0; i < marker.size() && p + i < f.size(); ++i) f[p + i] = marker[i];
  }

 private:
  std::string& f_;
  std::size_t pos_ = 0;
  bool dropped_ = false;
};

// n in a field of w digits (asterisks when it does not fit).
inline std::string Int_Text(int n, int w) {
  return plat::fio::format("(i" + std::to_string(w) + ")", {n});
}
// n with 1 digit up to 9, 2 from 10 (asterisks from 100).
inline std::string Short_Number(int n) { return Int_Text(n, n <= 9 ? 1 : 2); }

}  // namespace engine::pcr::detail
