// Forced into GoogleTest's own build in the win32 lane, which builds it without thread support
// (GTEST_IS_THREADSAFE=0; see CMakeLists.txt). GoogleTest's Windows death-test code still
// needs the handle holder that its thread support otherwise declares; death tests are never
// used here, so this one only has to be correct, not tuned.
#pragma once

#if defined(_WIN32) && defined(GTEST_IS_THREADSAFE) && !GTEST_IS_THREADSAFE
#include <windows.h>

namespace testing {
namespace internal {

// Owns one Windows handle and closes it when replaced or destroyed.
class AutoHandle {
public:
    typedef void *Handle;
    AutoHandle() : handle_(INVALID_HANDLE_VALUE) {}
    explicit AutoHandle(Handle handle) : handle_(handle) {}
    ~AutoHandle() { Reset(); }
    AutoHandle(const AutoHandle &) = delete;
    AutoHandle &operator=(const AutoHandle &) = delete;

    Handle Get() const { return handle_; }
    void Reset() { Reset(INVALID_HANDLE_VALUE); }
    void Reset(Handle handle) {
        if (handle == handle_) return;
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
        handle_ = handle;
    }

private:
    Handle handle_;
};

}  // namespace internal
}  // namespace testing
#endif
