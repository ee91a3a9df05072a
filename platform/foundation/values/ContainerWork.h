#pragma once
// A bound on the comparisons and hash steps containers take on this thread while a limit
// lives, and on how many pairs of containers one comparison may hold open one inside the
// other: for readers, whose input could otherwise shape what they read so that each container
// is compared with every earlier one, or two loops are compared pair by pair deeper than the
// stack goes. The step that passes a bound throws ContainerWorkExceeded, which the owner of the
// limit catches; equality and hashing are left consistent when it unwinds through them.
#include <cstdint>
#include <exception>

namespace fd::detail {

struct ContainerWorkExceeded : std::exception {
  explicit ContainerWorkExceeded(bool depth) : tooDeep(depth) {}
  const char* what() const noexcept override {
    return tooDeep ? "containers compared deeper than their bound" : "container comparisons and hashing went past their bound";
  }
  bool tooDeep;  // the comparison went too deep, rather than on too long
};

class ContainerWorkLimit {
 public:
  ContainerWorkLimit(uint64_t steps, size_t depth);
  ~ContainerWorkLimit();
  ContainerWorkLimit(const ContainerWorkLimit&) = delete;
  ContainerWorkLimit& operator=(const ContainerWorkLimit&) = delete;

  uint64_t used() const { return used_; }

 private:
  friend void chargeContainerWork(uint64_t);
  friend void checkComparisonDepth(size_t);
  uint64_t left_;
  size_t depth_;
  uint64_t used_ = 0;
  ContainerWorkLimit* outer_;
};

/// Counts `steps` against the innermost limit of this thread, if any.
void chargeContainerWork(uint64_t steps = 1);
/// Checks that `open` pairs held open one inside the other are within the innermost limit.
void checkComparisonDepth(size_t open);

}  // namespace fd::detail
