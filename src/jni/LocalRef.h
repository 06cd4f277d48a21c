// Ownership of JNI local references.
#pragma once

#include <jni.h>

#include <utility>

namespace torvexa {

// Deletes its local reference when it goes out of scope, unless release() handed it on (to
// Java as a result). DeleteLocalRef is one of the calls JNI allows while an exception is
// pending, so a LocalRef may safely unwind on an error path.
template <typename T>
class LocalRef {
public:
    LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    ~LocalRef() { reset(); }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    LocalRef(LocalRef&& other) noexcept : env_(other.env_), ref_(other.release()) {}

    T get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }

    T release() { return std::exchange(ref_, nullptr); }

    void reset() {
        if (ref_ != nullptr) env_->DeleteLocalRef(release());
    }

private:
    JNIEnv* env_;
    T ref_;
};

}  // namespace torvexa
