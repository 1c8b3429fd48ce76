// The owner of a C library's resource: cairo_owners.h, glib_owners.h and lcms_owners.h name one
// for each kind, and a source that alone uses a library names its own. It releases its resource
// when it goes out of scope, so early returns and exceptions leak nothing.
#pragma once

#include <utility>

namespace quenmoor {

// Sole owner of a C resource released by Free. Converts to the raw pointer so that the C calls
// read as they always did; the owner alone releases it.
template <typename T, void (*Free)(T*)>
class Owner {
 public:
  Owner() noexcept = default;
  explicit Owner(T* resource) noexcept : resource_(resource) {}
  Owner(Owner&& other) noexcept : resource_(std::exchange(other.resource_, nullptr)) {}
  Owner& operator=(Owner&& other) noexcept {
    reset(std::exchange(other.resource_, nullptr));
    return *this;
  }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  ~Owner() { reset(); }

  T* get() const noexcept { return resource_; }
  operator T*() const noexcept { return resource_; }  // NOLINT: reads like the C API
  T* operator->() const noexcept { return resource_; }
  // Gives the resource up to the caller, who releases it.
  [[nodiscard]] T* release() noexcept { return std::exchange(resource_, nullptr); }
  void reset(T* resource = nullptr) noexcept {
    T* old = std::exchange(resource_, resource);
    if (old != nullptr) Free(old);
  }

 private:
  T* resource_ = nullptr;
};

}  // namespace quenmoor
