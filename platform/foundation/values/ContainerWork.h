#pragma once
// A bound on the work containers take on this thread while a limit lives: comparisons and
// hash steps (bytes of strings and data read count too, a step for each few hundred), and the
// pairs of containers a comparison keeps decided. For readers, whose input could otherwise
// shape what they read so that each container is compared with every earlier one, or two
// loops are compared pair by pair. The step that passes a bound throws ContainerWorkExceeded,
// which the owner of the limit catches; equality and hashing are left consistent when it
// unwinds through them.
#include <cstdint>
#include <exception>

namespace fd::detail {

struct ContainerWorkExceeded : std::exception {
  explicit ContainerWorkExceeded(bool kept) : tooManyKept(kept) {}
  const char* what() const noexcept override {
    return tooManyKept ? "container comparisons kept more pairs than their bound"
                       : "container comparisons and hashing went past their bound";
  }
  bool tooManyKept;  // the comparisons kept too many pairs, rather than went on too long
};

class ContainerWorkLimit {
 public:
  ContainerWorkLimit(uint64_t steps, uint64_t keptPairs = UINT64_MAX);
  ~ContainerWorkLimit();
  ContainerWorkLimit(const ContainerWorkLimit&) = delete;
  ContainerWorkLimit& operator=(const ContainerWorkLimit&) = delete;

  uint64_t used() const { return used_; }

 private:
  friend void chargeContainerWork(uint64_t);
  friend void chargeKeptPairs(int64_t);
  uint64_t left_;
  uint64_t keptLeft_;
  uint64_t used_ = 0;
  ContainerWorkLimit* outer_;
};

/// Counts `steps` against the innermost limit of this thread, if any.
void chargeContainerWork(uint64_t steps = 1);
/// Counts the bytes of a string or data read whole (hashed, or compared with one of its
/// length), a step for each kBytesPerStep.
void chargeBytesRead(uint64_t bytes);
inline constexpr uint64_t kBytesPerStep = 256;
/// Counts pairs a comparison keeps (negative: let go) against the innermost limit, if any.
void chargeKeptPairs(int64_t pairs);
/// Whether a limit is in force on this thread: for counting what is otherwise not worth
/// looking at.
bool containerWorkLimited();

}  // namespace fd::detail
