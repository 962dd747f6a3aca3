#pragma once

// A detected heart beat, and the callback that receives beats from the detector.

#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

namespace detect {

// The rate of the samples every index here counts, in samples per second.
inline constexpr int kInputRate = 44100;

struct Beat {
    // The R peak (the extreme of the QRS complex, either polarity), in input samples counted
    // from the first sample fed to the detector (0 for the first).
    std::uint64_t peakSample = 0;
    // Its class, in WFDB's beat symbols: 'N' normal, 'S' supraventricular premature, 'V'
    // ventricular ectopic, '/' paced, 'Q' unclassifiable (see beatclassifier.h). Known when
    // the beat is reported; 'N' where nothing classified it.
    char type = 'N';
    // P-wave presence before it, -1 to 1 (see atrialactivity.h): near 1 where the beat has
    // the P wave of the beats before, near 0 in fibrillation; NaN where not measured (the
    // first beats, or a detector that has no such measure).
    float pWave = std::numeric_limits<float>::quiet_NaN();
    // The organisation of the atrial activity before it, -1 to 1 (see atrialorganisation.h):
    // high for flutter's periodic F waves, low for fibrillation's f waves; NaN where not
    // measured.
    float organisation = std::numeric_limits<float>::quiet_NaN();
};

// A non-owning reference to anything callable as f(const Beat&): a lambda, a function
// object or a function. It is two pointers, built without allocating, and valid only while
// the callable it refers to lives; the detector calls it only during the call that was
// given it. It runs on the caller's thread (the capture thread in the program): it must not
// throw, and should be as quick as pushing into a lock-free queue.
class BeatCallback {
public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, BeatCallback> &&
             std::is_invocable_v<F&, const Beat&>) BeatCallback(F&& f)
    noexcept // NOLINT: converting by design
        : object(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call([](void* o, const Beat& b) { (*static_cast<std::remove_reference_t<F>*>(o))(b); })
    {
    }

    void operator()(const Beat& beat) const { call(object, beat); }

private:
    void* object;
    void (*call)(void*, const Beat&);
};

} // namespace detect
