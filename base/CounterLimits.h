#pragma once
// The sizes of a counter and of the program's views of it, each defined here
// once: every per-channel array, ring and window takes its size from these.

/// Highest channel number; index 0 of a per-channel array is the linear combination.
inline constexpr int MaxChannels = 24;
/// Digital-input cards a counter carries at most, 32 inputs each.
inline constexpr int MaxCards = 4;
/// Columns of the sweeping graph, one report each; the data's ring of graph
/// columns and the kept traces have the same width.
inline constexpr int GraphColumns = 1002;
