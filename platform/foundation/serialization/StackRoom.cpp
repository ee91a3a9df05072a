#include "platform/foundation/serialization/StackRoom.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <cstdint>
#include <exception>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define KD_STACK_ROOM_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define KD_STACK_ROOM_TSAN 1
#endif

namespace fd::detail {

namespace {

// What is left below a frame before the work moves to a fresh stack: more than one level of
// any recursion takes (the sanitizers' frames are several times larger).
#if defined(KD_STACK_ROOM_ASAN) || defined(KD_STACK_ROOM_TSAN)
constexpr uintptr_t kStackRoomReserve = uintptr_t(1) << 20;
#else
constexpr uintptr_t kStackRoomReserve = uintptr_t(256) << 10;
#endif
// Each fresh stack: address space only, its pages taken as the work reaches them.
constexpr size_t kStackRoomSize = size_t(64) << 20;
constexpr size_t kStackRoomGuard = size_t(64) << 10;

// The lowest address of the stack this thread runs on now (0 until asked).
thread_local uintptr_t tStackLow = 0;

// Asked once a thread; apart, so that the frame of every call stays small.
[[gnu::noinline]] uintptr_t threadStackLowest() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* address = nullptr;
  size_t size = 0;
  pthread_attr_getstack(&attr, &address, &size);
  pthread_attr_destroy(&attr);
  return reinterpret_cast<uintptr_t>(address);
}

struct StackSwitch {
  ucontext_t caller{};
  ucontext_t callee{};
  void (*work)(void*) = nullptr;
  void* context = nullptr;
  std::exception_ptr thrown;
#ifdef KD_STACK_ROOM_ASAN
  void* callerFakeStack = nullptr;
  const void* callerBottom = nullptr;
  size_t callerSize = 0;
#endif
#ifdef KD_STACK_ROOM_TSAN
  void* callerFiber = nullptr;
#endif
};

void runOnSwitchedStack(unsigned high, unsigned low) {
  auto* s = reinterpret_cast<StackSwitch*>((static_cast<uintptr_t>(high) << 32) | static_cast<uintptr_t>(low));
#ifdef KD_STACK_ROOM_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &s->callerBottom, &s->callerSize);
#endif
  try {
    s->work(s->context);
  } catch (...) {
    s->thrown = std::current_exception();
  }
#ifdef KD_STACK_ROOM_ASAN
  __sanitizer_start_switch_fiber(nullptr, s->callerBottom, s->callerSize);
#endif
#ifdef KD_STACK_ROOM_TSAN
  __tsan_switch_to_fiber(s->callerFiber, 0);
#endif
  // Returning resumes the caller (uc_link).
}

// Below the reserve: the work runs on a fresh stack. Apart, so that the common case keeps a
// small frame.
[[gnu::noinline]] void switchStacksFor(void (*work)(void*), void* context) {
  void* stack = mmap(nullptr, kStackRoomSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                     -1, 0);
  if (stack == MAP_FAILED) {
    work(context);  // no address space left for another stack: go on where we are
    return;
  }
  mprotect(stack, kStackRoomGuard, PROT_NONE);  // an overflow faults rather than writing below
  StackSwitch s;
  s.work = work;
  s.context = context;
  getcontext(&s.callee);
  s.callee.uc_stack.ss_sp = stack;
  s.callee.uc_stack.ss_size = kStackRoomSize;
  s.callee.uc_link = &s.caller;
  const auto address = reinterpret_cast<uintptr_t>(&s);
  makecontext(&s.callee, reinterpret_cast<void (*)()>(&runOnSwitchedStack), 2, static_cast<unsigned>(address >> 32),
              static_cast<unsigned>(address & 0xffffffffu));
  const uintptr_t savedLow = tStackLow;
  tStackLow = reinterpret_cast<uintptr_t>(stack) + kStackRoomGuard;
#ifdef KD_STACK_ROOM_TSAN
  s.callerFiber = __tsan_get_current_fiber();
  void* fiber = __tsan_create_fiber(0);
  __tsan_switch_to_fiber(fiber, 0);
#endif
#ifdef KD_STACK_ROOM_ASAN
  __sanitizer_start_switch_fiber(&s.callerFakeStack, stack, kStackRoomSize);
#endif
  swapcontext(&s.caller, &s.callee);
#ifdef KD_STACK_ROOM_ASAN
  __sanitizer_finish_switch_fiber(s.callerFakeStack, nullptr, nullptr);
#endif
#ifdef KD_STACK_ROOM_TSAN
  __tsan_destroy_fiber(fiber);
#endif
  tStackLow = savedLow;
  munmap(stack, kStackRoomSize);
  if (s.thrown) std::rethrow_exception(s.thrown);
}

}  // namespace

void withStackRoom(const std::function<void()>& work) {
  withStackRoom([](void* w) { (*static_cast<const std::function<void()>*>(w))(); },
                const_cast<std::function<void()>*>(&work));
}

bool hasStackRoom() {
  if (!tStackLow) tStackLow = threadStackLowest();
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return !tStackLow || here < tStackLow || here - tStackLow > kStackRoomReserve;
}

void withStackRoom(void (*work)(void*), void* context) {
  if (hasStackRoom()) {
    work(context);
    return;
  }
  switchStacksFor(work, context);
}

}  // namespace fd::detail
