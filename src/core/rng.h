// Rng: the run's pseudo-random generator (TP2's RANDOM, RANDOM_SEED and
// COPY_RANDOM).
//
// One fixed generator of our own (PCG32: a 64-bit linear congruential state
// with a permuted 32-bit output), so a seed gives the same sequence on every
// build and every system; the standard library's engines and distributions
// are not used, since their results may differ between libraries. The run
// starts from a fixed seed: without RANDOM_SEED, two runs draw the same
// numbers.
#pragma once

#include <cstdint>

namespace Rng {

// Starts the sequence that `value` always gives.
void seed(std::uint32_t value);
// Starts a sequence from the clock and the process numbers.
void seed_from_clock();

// The next 32 random bits.
std::uint32_t next();
// A number drawn uniformly from 0 to n - 1 (n from 1 to 2^32), without the
// bias of a plain remainder.
std::uint32_t below(std::uint64_t n);

}  // namespace Rng
