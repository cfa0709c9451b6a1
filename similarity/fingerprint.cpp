/*
 * Builds a distance profile. compute() first has the environment build its pairs, then adds one
 * Gaussian peak per atom pair into a double-precision sum and rounds that sum to single precision
 * at the end. Step, amplitude and sharpness are read when compute() runs.
 */
#include "similarity/fingerprint.h"

#include "similarity/stop_request.h"

#include "similarity/gaussian_profile.h"
#include "similarity/gaussian_window.h"

FingerPrint::FingerPrint(std::shared_ptr<PairEnvironment> environment) : environment_(std::move(environment)) {}

void FingerPrint::setParameters(float step, float amplitude, float sharpness) {
    step_ = step;
    amplitude_ = amplitude;
    sharpness_ = sharpness;
}

float FingerPrint::halfWindow(float step, float amplitude, float sharpness) {
    return gaussianHalfWindow(step, amplitude, sharpness, 0.0001);
}

void FingerPrint::compute() {
    environment_->buildEnvironment();
    std::vector<double> sum(static_cast<std::size_t>(sampleCount(environment_->cutoffRadius(), step_)), 0.0);
    const float h = halfWindow(step_, amplitude_, sharpness_);
    GaussianPeaks peaks(step_, sharpness_, h);
    StopPoll stop;
    for (const AtomPair& pair : environment_->pairs()) {
        // A stop request ends the loop early, and the profile keeps only the peaks added so far.
        if (stop()) break;
        // Each peak is scaled by the pair's weight times the amplitude, and the product is taken
        // in double precision.
        peaks.add(sum, pair.distance, double(pair.weight) * amplitude_);
    }
    profile_ = toSinglePrecision(sum);
}
