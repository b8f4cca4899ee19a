#pragma once

#include <string>
#include <utility>
#include <variant>

namespace lobeview {

// Why a computation gave no value: which input, and a sentence for the user that names the
// input and the accepted range.
struct Refusal {
  std::string input;    // the input's name as the user knows it, e.g. "q", "side1", "fill_out"
  std::string message;  // e.g. "q must be from 1e-11 to 1; got 2"
};

// A value or the reason there is none. Small on purpose: the core is also built by compilers
// whose standard library has no std::expected.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}            // NOLINT: implicit, like std::expected
  Result(Refusal refusal) : state_(std::move(refusal)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const { return std::get<0>(state_); }
  const T& operator*() const { return value(); }
  const T* operator->() const { return &value(); }
  const Refusal& refusal() const { return std::get<1>(state_); }

 private:
  std::variant<T, Refusal> state_;
};

}  // namespace lobeview
