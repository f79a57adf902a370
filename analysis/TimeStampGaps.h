#pragma once
// Missing points found from the time stamps of a log. The program stamps a
// record when the report reaches it, not when the gate closed: at short gates
// reports arrive in bursts, and a busy moment delays a few. A record that comes
// late is not a gap; only a lasting step of the arrival times is: the least
// delay from each record on (over the next two seconds) rising by more than
// half a spacing is a gap of that many spacings. Where a burst hides the
// place of the loss, the gap goes before the last record it can precede.
// Stamps are whole milliseconds, so at gates of a few milliseconds one or two
// lost points do not show; the phase log, which counts them from the phase,
// does not have that limit.

#include <cstdint>
#include <vector>

/// Points missing before each record (element 0 is always 0). stampMs are the
/// records' stamps in ms, knownMissing the points already known to be missing
/// before each record (empty, or one per record); they are not counted again.
std::vector<int64_t> MissingFromTimeStamps(const std::vector<int64_t>& stampMs,
                                           const std::vector<int64_t>& knownMissing, double tau0);
